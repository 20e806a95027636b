#pragma once
// Unmixing against the screen plate: a partly transparent pixel's colour becomes the one that,
// composited over the plate at the pixel's alpha, gives the pixel back. For alpha A (1..255),
// pixel I and plate P, each channel F = P + (I - P) 255 / A, in single precision, to the
// nearest byte (halves up) inside 0..255. Alpha 0 leaves the colour as it is.

#include <cstddef>
#include <cstdint>

namespace keyfade {

// c[0..2] (red, green, blue) of n pixels are rewritten in place.
void UnmixRow(std::uint8_t* const c[3], const float* const p[3], const std::uint8_t* alpha,
              std::size_t n);

}  // namespace keyfade
