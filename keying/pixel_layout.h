#pragma once
// Where a pixel's bytes lie within it, for interleaved RGBA (in any byte order) or RGB.

#include <cstdint>

namespace keyfade {

// alpha < 0: the pixels have no alpha byte, and their own alpha (what combine meets) is 255.
struct PixelLayout {
  std::int32_t bytesPerPixel = 4;  // 3 or 4
  std::int32_t red = 0;
  std::int32_t green = 1;
  std::int32_t blue = 2;
  std::int32_t alpha = 3;
};
inline constexpr PixelLayout kRgbaLayout{4, 0, 1, 2, 3};
inline constexpr PixelLayout kBgraLayout{4, 2, 1, 0, 3};
inline constexpr PixelLayout kArgbLayout{4, 1, 2, 3, 0};
inline constexpr PixelLayout kAbgrLayout{4, 3, 2, 1, 0};
inline constexpr PixelLayout kRgbLayout{3, 0, 1, 2, -1};

}  // namespace keyfade
