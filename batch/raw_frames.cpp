#include "batch/raw_frames.h"

#include <QImage>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

#include "batch/byte_sink.h"
#include "batch/compose_output.h"
#include "batch/key_sample.h"
#include "keying/alpha_pass.h"
#include "platform/failure.h"

namespace keyfade::batch {
namespace {

void PrintError(const QString& line) {
  std::fprintf(stderr, "keyfade-batch: standard input: %s\n", line.toLocal8Bit().constData());
}

// Fills `frame` from `in`: gives the bytes read, fewer only at the input's end, or -1 with
// errno set.
long long ReadFrame(int in, std::vector<std::uint8_t>& frame) {
  std::size_t filled = 0;
  while (filled < frame.size()) {
    const ssize_t got = ::read(in, frame.data() + filled, frame.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return -1;
    }
  }
  return static_cast<long long>(filled);
}

// The planes of one frame size, kept from frame to frame so that no frame allocates.
class FrameKeyer {
 public:
  FrameKeyer(int width, int height)
      : width_(width),
        height_(height),
        r_(Columns(), Rows()),
        g_(Columns(), Rows()),
        b_(Columns(), Rows()),
        a_(Columns(), Rows()) {}

  // Rewrites the alpha of the RGBA frame in place.
  void Key(std::uint8_t* frame, const PassSettings& settings, const Composition& how) {
    const std::int64_t pixels = std::int64_t(width_) * height_;
    std::uint8_t *r = r_.data(), *g = g_.data(), *b = b_.data();
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < pixels; ++i) {
      r[i] = frame[4 * i];
      g[i] = frame[4 * i + 1];
      b[i] = frame[4 * i + 2];
    }
    AlphaPass pass(r_, g_, b_, width_ - 1, height_ - 1);
    pass.Run(settings, a_);
    const std::uint8_t* a = a_.data();
    const bool replace = how.combine == Combine::Replace && !how.invert;
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < pixels; ++i) {
      frame[4 * i + 3] = replace ? a[i] : CombinedAlpha(a[i], frame[4 * i + 3], how);
    }
  }

 private:
  std::uint32_t Columns() const { return static_cast<std::uint32_t>(width_); }
  std::uint32_t Rows() const { return static_cast<std::uint32_t>(height_); }

  int width_;
  int height_;
  ChannelPlane r_, g_, b_, a_;
};

}  // namespace

int RunRawFrames(const BatchOptions& options, int in, int out) {
  const int width = options.raw->width();
  const int height = options.raw->height();
  std::vector<std::uint8_t> frame;
  std::optional<FrameKeyer> keyer;
  try {
    frame.resize(std::size_t(width) * std::size_t(height) * 4);
    keyer.emplace(width, height);
  } catch (const std::bad_alloc&) {
    PrintError(QStringLiteral("a %1 x %2 frame is too large for the memory there is")
                   .arg(width)
                   .arg(height));
    return 1;
  }
  DescriptorSink sink(out);
  std::optional<KeyColor> key = options.key;
  const Composition how{options.invert, options.combine, false};
  for (long long number = 1;; ++number) {
    const long long got = ReadFrame(in, frame);
    if (got < 0) {
      PrintError(QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
      return 1;
    }
    if (got == 0) return 0;
    if (static_cast<std::size_t>(got) < frame.size()) {
      PrintError(QStringLiteral("ends %1 bytes into frame %2, which needs %3 (%4 x %5 x 4); "
                                "the whole frames before it were written")
                     .arg(got)
                     .arg(number)
                     .arg(frame.size())
                     .arg(width)
                     .arg(height));
      return 1;
    }
    if (!key) {
      try {
        key = SampleKeyColor(QImage(frame.data(), width, height, width * 4, QImage::Format_RGBA8888),
                             *options.pick, options.sample);
      } catch (const Failure& failure) {
        PrintError(failure.description());
        return 1;
      }
    }
    PassSettings settings;
    settings.type = options.type;
    settings.key = *key;
    settings.toleranceFactor = ToleranceFactor(options.tolerance);
    settings.curve = options.curve;
    try {
      keyer->Key(frame.data(), settings, how);
    } catch (const std::bad_alloc&) {
      PrintError(QStringLiteral("frame %1 is too large to key in the memory there is").arg(number));
      return 1;
    }
    if (!sink.Write(frame.data(), frame.size())) {
      if (sink.readerGone()) return 1;
      std::fprintf(stderr, "keyfade-batch: standard output: cannot be written: %s\n",
                   sink.error().toLocal8Bit().constData());
      return 1;
    }
  }
}

}  // namespace keyfade::batch
