#include "batch/raw_frames.h"

#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include "batch/file_frames.h"
#include "batch/key_sample.h"
#include "imageio/byte_sink.h"
#include "keying/image_keyer.h"
#include "keying/screen_colour.h"
#include "platform/failure.h"

namespace keyfade::batch {
namespace {

void PrintError(const QString& line) {
  std::fprintf(stderr, "keyfade-batch: standard input: %s\n", line.toLocal8Bit().constData());
}

// Fills `frame` from `in`.
FrameRead ReadFrame(int in, std::vector<std::uint8_t>& frame) {
  std::size_t filled = 0;
  while (filled < frame.size()) {
    const ssize_t got = ::read(in, frame.data() + filled, frame.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return FrameRead{-1, errno};
    }
  }
  return FrameRead{static_cast<long long>(filled), 0};
}

}  // namespace

int RunRawFrames(const BatchOptions& options, int in, int out) {
  const int width = options.raw->width();
  const int height = options.raw->height();
  // A file is read by position into one frame, which is keyed band by band as the bands come
  // in (after the first frame, which gives --pick its key). Anything else is read in order
  // into two frames: the next one while this one is keyed and written.
  FileFrames file(in, width, height);
  std::vector<std::uint8_t> frame, next;
  // One keyer for the stream, so that what it keeps between frames is made once.
  ImageKeyer keyer;
  try {
    frame.resize(std::size_t(width) * std::size_t(height) * 4);
    if (!file.usable()) next.resize(frame.size());
  } catch (const std::bad_alloc&) {
    PrintError(QStringLiteral("a %1 x %2 frame is too large for the memory there is")
                   .arg(width)
                   .arg(height));
    return 1;
  }
  DescriptorSink sink(out);
  std::optional<KeyRequest> request;
  FrameRead got = file.usable() ? file.Read(frame, nullptr) : ReadFrame(in, frame);
  bool keyed = false;  // whether `frame` was keyed as it was read
  for (long long number = 1;; ++number) {
    if (got.bytes < 0) {
      PrintError(QStringLiteral("cannot be read: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(got.error))));
      return 1;
    }
    if (got.bytes == 0) return 0;
    if (static_cast<std::size_t>(got.bytes) < frame.size()) {
      PrintError(QStringLiteral("ends %1 bytes into frame %2, which needs %3 (%4 x %5 x 4); "
                                "the whole frames before it were written")
                     .arg(got.bytes)
                     .arg(number)
                     .arg(frame.size())
                     .arg(width)
                     .arg(height));
      return 1;
    }
    std::future<FrameRead> reading;
    if (!file.usable()) {
      reading = std::async(std::launch::async, [&] { return ReadFrame(in, next); });
    }
    const PixelImage pixels{frame.data(), width, height, std::ptrdiff_t{width} * 4, kRgbaLayout};
    if (!request) {
      // --pick takes the key from the first frame, for every frame.
      try {
        request = RequestFor(
            options, QImage(frame.data(), width, height, width * 4, QImage::Format_RGBA8888));
        // The screen key finds its colour from the first frame, so that it cannot flicker;
        // its plate follows every frame.
        if (request->screen && request->keyCount == 0) {
          request->keys[0] = ScreenColourOf(pixels);
          request->keyCount = 1;
        }
      } catch (const Failure& failure) {
        PrintError(failure.description());
        return 1;
      }
    }
    try {
      if (!keyed) {
        const std::int32_t tolerance = keyer.Key(*request, pixels);
        if (request->autoTolerance) {
          // --tolerance auto chooses from the first frame, for every frame.
          std::fprintf(stderr, "keyfade-batch: tolerance auto: %d\n", tolerance);
          request->tolerance = tolerance;
          request->autoTolerance = false;
        }
      }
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
    if (!file.usable()) {
      got = reading.get();
      frame.swap(next);
      continue;
    }
    try {
      got = file.Read(frame, &*request);
      keyed = true;
    } catch (const std::bad_alloc&) {
      PrintError(
          QStringLiteral("frame %1 is too large to key in the memory there is").arg(number + 1));
      return 1;
    }
  }
}

}  // namespace keyfade::batch
