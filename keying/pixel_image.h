#pragma once
// Interleaved pixels as the engine reads them, and the alpha plane it may write instead of
// their alpha byte.

#include <cstddef>
#include <cstdint>

#include "keying/pixel_layout.h"

namespace keyfade {

// width x height pixels; row y starts at pixels + y * stride, and stride >= width *
// bytesPerPixel.
struct PixelImage {
  std::uint8_t* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::ptrdiff_t stride = 0;
  PixelLayout layout = kRgbaLayout;
};

// A separate alpha plane: width x height bytes of the image's size, rows `stride` apart.
struct AlphaTarget {
  std::uint8_t* alpha = nullptr;
  std::ptrdiff_t stride = 0;
};

// The target that is the image's own alpha byte (an image without one has none).
inline AlphaTarget OwnAlphaOf(const PixelImage& image) {
  if (image.layout.alpha < 0 || image.pixels == nullptr) return AlphaTarget{nullptr, image.stride};
  return AlphaTarget{image.pixels + image.layout.alpha, image.stride};
}

// Whether `target` is the image's own alpha byte rather than a plane of its own.
inline bool IsOwnAlpha(const PixelImage& image, const AlphaTarget& target) {
  return image.layout.alpha >= 0 && image.pixels != nullptr &&
         target.alpha == image.pixels + image.layout.alpha && target.stride == image.stride;
}

}  // namespace keyfade
