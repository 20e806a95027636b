#include "batch/raw_frames.h"

#include <omp.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include "batch/compose_output.h"
#include "batch/key_sample.h"
#include "imageio/byte_sink.h"
#include "keying/alpha_pass.h"
#include "platform/failure.h"

namespace keyfade::batch {
namespace {

void PrintError(const QString& line) {
  std::fprintf(stderr, "keyfade-batch: standard input: %s\n", line.toLocal8Bit().constData());
}

struct FrameRead {
  long long bytes = 0;  // fewer than a frame only at the input's end; -1 on an error
  int error = 0;        // errno of the error
};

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

// Keys frames band by band: each thread splits a band of rows into its own small planes,
// keys them and writes the alpha back, so that a frame is read and written once, while it
// is in the cache, in one parallel region. The planes are kept from frame to frame.
class FrameKeyer {
 public:
  FrameKeyer(int width, int height) : width_(width), height_(height) {}

  // Rewrites the alpha of the RGBA frame in place.
  void Key(std::uint8_t* frame, const PassSettings& settings, const Composition& how) {
    const int bands = (height_ + kBandRows - 1) / kBandRows;
    const int threads = std::max(1, std::min(omp_get_num_procs(), bands));
    if (static_cast<int>(planes_.size()) < threads)
      planes_.resize(static_cast<std::size_t>(threads));
    const bool replace = how.combine == Combine::Replace && !how.invert;
    std::atomic<bool> outOfMemory{false};
#pragma omp parallel for num_threads(threads) schedule(dynamic)
    for (int band = 0; band < bands; ++band) {
      try {
        KeyBand(frame, band, settings, how, replace,
                planes_[static_cast<std::size_t>(omp_get_thread_num())]);
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
    }
    if (outOfMemory) throw std::bad_alloc();
  }

 private:
  static constexpr int kBandRows = 16;

  struct BandPlanes {
    ChannelPlane r, g, b, a;
  };

  void KeyBand(std::uint8_t* frame, int band, const PassSettings& settings, const Composition& how,
               bool replace, BandPlanes& planes) const {
    const int first = band * kBandRows;
    const int rows = std::min(kBandRows, height_ - first);
    const auto columns = static_cast<std::uint32_t>(width_);
    if (planes.r.columns() != columns || planes.r.rows() != static_cast<std::uint32_t>(kBandRows)) {
      planes.r = ChannelPlane(columns, kBandRows);
      planes.g = ChannelPlane(columns, kBandRows);
      planes.b = ChannelPlane(columns, kBandRows);
      planes.a = ChannelPlane(columns, kBandRows);
    }
    std::uint8_t* pixel = frame + std::size_t(first) * width_ * 4;
    const std::size_t count = std::size_t(rows) * width_;
    std::uint8_t *r = planes.r.data(), *g = planes.g.data(), *b = planes.b.data();
    // Whole pixels as little-endian words (R in the low byte), which vectorise well where
    // strided bytes do not.
#pragma omp simd
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t word;
      std::memcpy(&word, pixel + 4 * i, 4);
      r[i] = static_cast<std::uint8_t>(word);
      g[i] = static_cast<std::uint8_t>(word >> 8);
      b[i] = static_cast<std::uint8_t>(word >> 16);
    }
    AlphaPass pass(planes.r, planes.g, planes.b, width_ - 1, rows - 1);
    pass.Run(settings, planes.a, 1);
    const std::uint8_t* a = planes.a.data();
    if (replace) {
#pragma omp simd
      for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, pixel + 4 * i, 4);
        word = (word & 0x00ffffffu) | (std::uint32_t{a[i]} << 24);
        std::memcpy(pixel + 4 * i, &word, 4);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        pixel[4 * i + 3] = CombinedAlpha(a[i], pixel[4 * i + 3], how);
      }
    }
  }

  int width_;
  int height_;
  std::vector<BandPlanes> planes_;
};

}  // namespace

int RunRawFrames(const BatchOptions& options, int in, int out) {
  const int width = options.raw->width();
  const int height = options.raw->height();
  // Two frames: the next one is read while this one is keyed and written.
  std::vector<std::uint8_t> frame, next;
  FrameKeyer keyer(width, height);
  try {
    frame.resize(std::size_t(width) * std::size_t(height) * 4);
    next.resize(frame.size());
  } catch (const std::bad_alloc&) {
    PrintError(QStringLiteral("a %1 x %2 frame is too large for the memory there is")
                   .arg(width)
                   .arg(height));
    return 1;
  }
  DescriptorSink sink(out);
  std::optional<KeyColor> key = options.key;
  const Composition how{options.invert, options.combine, false};
  FrameRead got = ReadFrame(in, frame);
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
    std::future<FrameRead> reading =
        std::async(std::launch::async, [&] { return ReadFrame(in, next); });
    if (!key) {
      try {
        key =
            SampleKeyColor(QImage(frame.data(), width, height, width * 4, QImage::Format_RGBA8888),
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
      keyer.Key(frame.data(), settings, how);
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
    got = reading.get();
    frame.swap(next);
  }
}

}  // namespace keyfade::batch
