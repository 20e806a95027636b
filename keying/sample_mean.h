#pragma once
// The key colour sampled from an image: the mean of a square of pixels around a pick.

#include <cstddef>
#include <cstdint>

#include "keying/key_distance.h"

namespace keyfade {

// The pixels of the size x size square centred on (x, y), clipped to a columns x rows
// image: columns left..right and rows top..bottom, inclusive. (x, y) lies inside the image
// and size is odd and at least 1; any size up to INT32_MAX is safe.
struct SampleSquare {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t columns() const { return right - left + 1; }
  std::int32_t rows() const { return bottom - top + 1; }
};
SampleSquare SampleSquareAround(std::int32_t x, std::int32_t y, std::int32_t size,
                                std::int32_t columns, std::int32_t rows);

// The mean colour of a block of interleaved RGBA pixels (4 bytes each, alpha ignored), rows
// `stride` bytes apart, each channel rounded to the nearest byte, halves to even. The block
// holds at least one pixel.
KeyColor MeanColor(const std::uint8_t* rgba, std::size_t stride, std::int32_t columns,
                   std::int32_t rows);

}  // namespace keyfade
