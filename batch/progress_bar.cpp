#include "batch/progress_bar.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace keyfade::batch {

QString ProgressLine(long long done, long long total, int columns, const QString& label) {
  total = std::max(total, 1LL);
  done = std::clamp(done, 0LL, total);
  const QString count = QStringLiteral(" %1/%2 ").arg(done, QString::number(total).size()).arg(total);
  constexpr int kBarWidth = 30;
  const int bar = std::max(0, std::min(kBarWidth, columns - 2 - static_cast<int>(count.size()) - 1));
  const int filled = static_cast<int>(done * bar / total);
  QString line = QStringLiteral("[") + QString(filled, u'#') + QString(bar - filled, u'.') +
                 QStringLiteral("]") + count + label;
  // One column stays free: a line as wide as the terminal would wrap.
  line.truncate(std::max(0, columns - 1));
  return line;
}

ProgressBar::ProgressBar(std::FILE* stream, bool terminal, long long total, int columns,
                         int delayMs)
    : stream_(stream), terminal_(terminal), total_(total), columns_(columns), delayMs_(delayMs) {
  clock_.start();
}

ProgressBar::~ProgressBar() { Clear(); }

ProgressBar ProgressBar::ForStandardError(long long total) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int columns = 80;
  winsize size{};
  if (terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    columns = size.ws_col;
  }
  return ProgressBar(stderr, terminal, total, columns, 500);
}

void ProgressBar::Advance(const QString& label, long long steps) {
  done_ += steps;
  label_ = label;
  if (terminal_ && clock_.elapsed() >= delayMs_) Draw();
}

void ProgressBar::Message(const QString& line) {
  const bool wasShown = shown_;
  Clear();
  std::fprintf(stream_, "%s\n", line.toLocal8Bit().constData());
  if (wasShown) Draw();
}

void ProgressBar::Draw() {
  const QString line = ProgressLine(done_, total_, columns_, label_);
  std::fprintf(stream_, "\r\033[K%s", line.toLocal8Bit().constData());
  std::fflush(stream_);
  shown_ = true;
}

void ProgressBar::Clear() {
  if (!shown_) return;
  std::fprintf(stream_, "\r\033[K");
  std::fflush(stream_);
  shown_ = false;
}

}  // namespace keyfade::batch
