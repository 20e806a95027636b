/*
 * Clips a square around a pick to the image, and averages a block of pixels channel by channel in
 * whole numbers.
 */
#include "keying/sample_mean.h"

#include <algorithm>

namespace keyfade {
namespace {

// sum / count rounded to the nearest whole number, halves to even.
std::int32_t RoundedMean(std::uint64_t sum, std::uint64_t count) {
  const std::uint64_t quotient = sum / count;
  const std::uint64_t twiceRemainder = 2 * (sum % count);
  // Twice the remainder is compared with count to find the half without fractions: 5 / 2 is a tie
  // on an even 2 and stays 2, while 7 / 2 is a tie on an odd 3 and becomes 4.
  const bool up = twiceRemainder > count || (twiceRemainder == count && quotient % 2 == 1);
  return static_cast<std::int32_t>(quotient + (up ? 1 : 0));
}

}  // namespace

SampleSquare SampleSquareAround(std::int32_t x, std::int32_t y, std::int32_t size,
                                std::int32_t columns, std::int32_t rows) {
  // In 64 bits, so that no size near INT32_MAX can overflow.
  const std::int64_t half = size / 2;
  // At an edge the square shrinks and does not shift: size 5 at x = 1 in 10 columns covers columns
  // 0 to 3.
  return SampleSquare{static_cast<std::int32_t>(std::max<std::int64_t>(0, x - half)),
                      static_cast<std::int32_t>(std::max<std::int64_t>(0, y - half)),
                      static_cast<std::int32_t>(std::min<std::int64_t>(columns - 1, x + half)),
                      static_cast<std::int32_t>(std::min<std::int64_t>(rows - 1, y + half))};
}

KeyColor MeanColor(const std::uint8_t* rgba, std::size_t stride, std::int32_t columns,
                   std::int32_t rows) {
  // 64 bits, since a 32-bit sum could overflow after about 16.8 million pixels at 255.
  std::uint64_t red = 0, green = 0, blue = 0;
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* pixel = rgba + stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < columns; ++x, pixel += 4) {
      red += pixel[0];
      green += pixel[1];
      blue += pixel[2];
    }
  }
  const std::uint64_t count = std::uint64_t(columns) * std::uint64_t(rows);
  return KeyColor{RoundedMean(red, count), RoundedMean(green, count), RoundedMean(blue, count)};
}

}  // namespace keyfade
