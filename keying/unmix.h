#pragma once
// Unmixing against the screen plate: a partly transparent pixel's colour becomes the one that,
// composited over the plate at the pixel's alpha, gives the pixel back. For alpha A (1..255),
// pixel I and plate P, each channel F = P + (I - P) 255 / A, in single precision, to the
// nearest byte (halves up) inside 0..255. Alpha 0 leaves the colour as it is, and alpha 255
// gives it back as it is.

#include <cstddef>
#include <cstdint>

namespace keyfade {

// One channel of one pixel of alpha 1..255.
inline std::uint8_t UnmixedChannel(std::uint8_t colour, float plate, std::uint8_t alpha) {
  const float f = plate + (static_cast<float>(colour) - plate) * 255.0f / static_cast<float>(alpha);
  const float held = f < 0.0f ? 0.0f : (f > 255.0f ? 255.0f : f);
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(held + 0.5f));
}

// c[0..2] (red, green, blue) of n pixels are rewritten in place; changed[x] becomes 1 where
// alpha[x] is 1..254 (the pixels unmixed), else 0.
void UnmixRow(std::uint8_t* const c[3], const float* const p[3], const std::uint8_t* alpha,
              std::uint8_t* changed, std::size_t n);

}  // namespace keyfade
