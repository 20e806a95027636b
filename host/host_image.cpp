#include "host/host_image.h"

#include "host/worker_threads.h"

namespace keyfade {

HostImage::HostImage(const QImage& image) : image_(image.convertToFormat(QImage::Format_RGBA8888)) {}

void HostImage::copyChannelTo(Channel channel, std::uint8_t* plane) const {
  const int offset = static_cast<int>(channel);
  const int w = width();
  const int h = height();
  const QImage& image = image_;  // constScanLine: never detaches
#pragma omp parallel for schedule(static) num_threads(WorkerThreads()) if (std::size_t(w) * h > kParallelPixels)
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* pixel = image.constScanLine(y) + offset;
    std::uint8_t* out = plane + std::size_t(y) * w;
    for (int x = 0; x < w; ++x) out[x] = pixel[4 * x];
  }
}

void HostImage::setChannel(Channel channel, const std::uint8_t* plane) {
  if (empty()) return;
  // Whole pixels as 32-bit words: the compiler vectorises the masked merge, where a store of
  // every fourth byte stays scalar.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGBA8888 read as little-endian words");
  const int shift = 8 * static_cast<int>(channel);
  const std::uint32_t keep = ~(std::uint32_t{0xff} << shift);
  const int w = width();
  const int h = height();
  std::uint8_t* bits = image_.bits();  // detaches once if a painter still shares the image
  const qsizetype stride = image_.bytesPerLine();
#pragma omp parallel for schedule(static) num_threads(WorkerThreads()) if (std::size_t(w) * h > kParallelPixels)
  for (int y = 0; y < h; ++y) {
    auto* pixel = reinterpret_cast<std::uint32_t*>(bits + y * stride);
    const std::uint8_t* in = plane + std::size_t(y) * w;
#pragma omp simd
    for (int x = 0; x < w; ++x) pixel[x] = (pixel[x] & keep) | (std::uint32_t{in[x]} << shift);
  }
}

}  // namespace keyfade
