#include "batch/raw_frames.h"

#include <QImage>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "batch/byte_sink.h"
#include "batch/compose_output.h"
#include "batch/key_sample.h"
#include "batch/keyed_alpha.h"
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

}  // namespace

int RunRawFrames(const BatchOptions& options, int in, int out) {
  const int width = options.raw->width();
  const int height = options.raw->height();
  std::vector<std::uint8_t> frame;
  try {
    frame.resize(std::size_t(width) * std::size_t(height) * 4);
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
    // The frame's own memory, keyed in place: no copy of it is made.
    QImage image(frame.data(), width, height, width * 4, QImage::Format_RGBA8888);
    try {
      if (!key) {
        key = SampleKeyColor(image, *options.pick, options.sample);
      }
      PassSettings settings;
      settings.type = options.type;
      settings.key = *key;
      settings.toleranceFactor = ToleranceFactor(options.tolerance);
      settings.curve = options.curve;
      const ChannelPlane keyed = KeyedAlpha(image, settings);
      image = ComposeOutput(std::move(image), keyed, how);
    } catch (const Failure& failure) {
      PrintError(failure.description());
      return 1;
    } catch (const std::bad_alloc&) {
      PrintError(QStringLiteral("frame %1 is too large to key in the memory there is").arg(number));
      return 1;
    }
    if (image.constBits() != frame.data()) {
      // Compose gave a copy after all: bring its bytes back into the frame.
      std::memcpy(frame.data(), image.constBits(), frame.size());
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
