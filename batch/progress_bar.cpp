/*
 * Formats a one-line progress bar and keeps it up to date on a stream. Advance and FileEnded
 * change the counters under lock_ and redraw once the delay has passed; DrawLocked builds the text
 * through ProgressStatus and ProgressLine. The methods ending in Locked need the caller to hold
 * lock_ already, and since that mutex is not recursive they must not call a public method that
 * takes it.
 */
#include "batch/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace keyfade::batch {
namespace {

constexpr qint64 kRedrawMs = 100;  // often enough to look live, rarely enough to cost nothing

}  // namespace

QString ProgressLine(long long done, long long total, int columns, const QString& text) {
  // A total of at least 1 keeps the division below defined, and a clamped done keeps the filled
  // part within the bar.
  total = std::max(total, 1LL);
  done = std::clamp(done, 0LL, total);
  constexpr int kBarWidth = 30;
  // The 4 columns are two brackets, the space after them and the one left free. With 40 columns
  // and 20 characters of text the bar gets 16 cells, and 3 of 10 steps fill 48 / 10 = 4 of them.
  const int bar = std::max(0, std::min(kBarWidth, columns - 4 - static_cast<int>(text.size())));
  const int filled = static_cast<int>(done * bar / total);
  QString line = QStringLiteral("[") + QString(filled, u'#') + QString(bar - filled, u'.') +
                 QStringLiteral("] ") + text;
  // One column stays free: a line as wide as the terminal would wrap.
  line.truncate(std::max(0, columns - 1));
  return line;
}

QString ProgressStatus(int filesEnded, int filesFailed, int files,
                       std::optional<long long> secondsLeft) {
  QString text = QStringLiteral("%1/%2 %3")
                     .arg(filesEnded)
                     .arg(files)
                     .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
  if (filesFailed > 0) text += QStringLiteral(", %1 failed").arg(filesFailed);
  if (secondsLeft) {
    const long long s = std::max(0LL, *secondsLeft);
    // 3725 seconds give 1:02:05 and 42 seconds give 0:42.
    text += s >= 3600
                ? QStringLiteral(", %1:%2:%3 left")
                      .arg(s / 3600)
                      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(s % 60, 2, 10, QLatin1Char('0'))
                : QStringLiteral(", %1:%2 left").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  }
  return text;
}

ProgressBar::ProgressBar(std::FILE* stream, bool terminal, long long total, int files, int columns,
                         int delayMs)
    : stream_(stream),
      terminal_(terminal),
      total_(total),
      files_(files),
      columns_(columns),
      delayMs_(delayMs) {
  clock_.start();
}

ProgressBar::~ProgressBar() {
  const std::lock_guard<std::mutex> guard(lock_);
  ClearLocked();
}

ProgressBar ProgressBar::ForStandardError(long long total, int files) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int columns = 80;
  winsize size{};
  // The width stays 80 when the terminal reports none or 0.
  if (terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    columns = size.ws_col;
  }
  // Built directly in the caller's storage, which the class needs because it can be neither copied
  // nor moved.
  return ProgressBar(stderr, terminal, total, files, columns, 500);
}

void ProgressBar::Advance(long long steps) {
  const std::lock_guard<std::mutex> guard(lock_);
  done_ += steps;
  if (!terminal_) return;
  const qint64 now = clock_.elapsed();
  // drawnAtMs_ is -1 until the first draw, which therefore waits for the delay alone; later ones
  // also keep kRedrawMs apart.
  if (now >= delayMs_ && (drawnAtMs_ < 0 || now - drawnAtMs_ >= kRedrawMs)) DrawLocked();
}

void ProgressBar::FileEnded(bool failed) {
  const std::lock_guard<std::mutex> guard(lock_);
  ++filesEnded_;
  if (failed) ++filesFailed_;
  // Ignores kRedrawMs, so a new file count shows at once.
  if (terminal_ && clock_.elapsed() >= delayMs_) DrawLocked();
}

long long ProgressBar::done() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return done_;
}

void ProgressBar::Message(const QString& line) {
  const std::lock_guard<std::mutex> guard(lock_);
  // Read before ClearLocked resets it; a message does not bring up a bar that was not there.
  const bool wasShown = shown_;
  ClearLocked();
  std::fprintf(stream_, "%s\n", line.toLocal8Bit().constData());
  std::fflush(stream_);
  if (wasShown) DrawLocked();
}

void ProgressBar::DrawLocked() {
  std::optional<long long> secondsLeft;
  const qint64 elapsed = clock_.elapsed();
  // The rate is only worth an estimate after a second and some work.
  if (elapsed >= 1000 && done_ > 0) {
    // Time per finished step times the steps left, rounded: 10 s for 40 of 100 steps give 10 * 60
    // / 40 = 15 s.
    secondsLeft = static_cast<long long>(static_cast<double>(elapsed) / 1000.0 *
                                             static_cast<double>(total_ - done_) /
                                             static_cast<double>(done_) +
                                         0.5);
  }
  const QString line = ProgressLine(done_, total_, columns_,
                                    ProgressStatus(filesEnded_, filesFailed_, files_, secondsLeft));
  // Returns to the first column and erases the row, so a shorter line leaves no tail of the longer
  // one before it.
  std::fprintf(stream_, "\r\033[K%s", line.toLocal8Bit().constData());
  std::fflush(stream_);
  shown_ = true;
  drawnAtMs_ = elapsed;
}

void ProgressBar::ClearLocked() {
  if (!shown_) return;
  std::fprintf(stream_, "\r\033[K");
  std::fflush(stream_);
  shown_ = false;
}

}  // namespace keyfade::batch
