#pragma once
// A one-line progress bar on standard error, drawn only on a terminal and only once the
// work has run long enough to be worth one. Messages pass through it so that a line of
// the bar is never left half-drawn under them.

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace keyfade::batch {

// The bar's line for `done` of `total` steps, `columns` characters wide at most, without
// the carriage return that starts it: "[#####.....]  3/10 name".
QString ProgressLine(long long done, long long total, int columns, const QString& label);

class ProgressBar {
 public:
  // Draws on `stream` when `terminal`, and only from `delayMs` after construction on.
  ProgressBar(std::FILE* stream, bool terminal, long long total, int columns, int delayMs);
  ~ProgressBar();  // clears the bar
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The bar of standard error: a terminal's width, a bar after half a second.
  static ProgressBar ForStandardError(long long total);

  // Counts `steps` more done, working now on `label`.
  void Advance(const QString& label, long long steps = 1);
  long long done() const { return done_; }
  // Writes `line` and a newline, the bar cleared first and drawn again after it.
  void Message(const QString& line);

 private:
  void Draw();
  void Clear();

  std::FILE* stream_;
  bool terminal_;
  long long done_ = 0;
  long long total_;
  int columns_;
  int delayMs_;
  QString label_;
  bool shown_ = false;
  QElapsedTimer clock_;
};

}  // namespace keyfade::batch
