#pragma once
// A one-line progress bar on standard error, drawn only on a terminal and only once the
// work has run long enough to be worth one. Messages pass through it so that a line of
// the bar is never left half-drawn under them. Safe to use from several threads.

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <mutex>
#include <optional>

namespace keyfade::batch {

// The bar's line for `done` of `total` steps with `text` after it, `columns` characters
// wide at most, without the carriage return that starts it: "[#####.....] 3/10 files".
QString ProgressLine(long long done, long long total, int columns, const QString& text);

// "3/10 files, 1 failed, 0:42 left": the failed count only when some failed, the time left
// only when it is known.
QString ProgressStatus(int filesEnded, int filesFailed, int files,
                       std::optional<long long> secondsLeft);

class ProgressBar {
 public:
  // Draws on `stream` when `terminal`, and only from `delayMs` after construction on.
  // `total` steps of work over `files` files.
  ProgressBar(std::FILE* stream, bool terminal, long long total, int files, int columns,
              int delayMs);
  ~ProgressBar();  // clears the bar
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The bar of standard error: a terminal's width, a bar after half a second.
  static ProgressBar ForStandardError(long long total, int files);

  // Counts `steps` more done.
  void Advance(long long steps = 1);
  // Counts one file ended, successfully or not.
  void FileEnded(bool failed);
  long long done() const;
  // Writes `line` and a newline, the bar cleared first and drawn again after it.
  void Message(const QString& line);

 private:
  void DrawLocked();
  void ClearLocked();

  mutable std::mutex lock_;
  std::FILE* stream_;
  bool terminal_;
  long long done_ = 0;
  long long total_;
  int files_;
  int filesEnded_ = 0;
  int filesFailed_ = 0;
  int columns_;
  int delayMs_;
  qint64 drawnAtMs_ = -1;
  bool shown_ = false;
  QElapsedTimer clock_;
};

}  // namespace keyfade::batch
