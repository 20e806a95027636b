/*
 * Builds an opaque image of pseudo-random colours, one generator step per pixel in row order, so
 * equal sizes give equal images.
 */
#include "tests/robustness/large_image.h"

#include <cstdint>
#include <cstring>

namespace keyfade::test {

QImage LargeNoisyImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888);
  std::uint64_t state = 0x9E3779B97F4A7C15u;  // xorshift64: fixed seed, fixed bytes
  for (int y = 0; y < image.height(); ++y) {
    auto* line = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const auto bits = static_cast<std::uint32_t>(state);
      // Copies three bytes only; the fourth is alpha, set next.
      std::memcpy(line + 4 * x, &bits, 3);
      line[4 * x + 3] = 255;
    }
  }
  return image;
}

}  // namespace keyfade::test
