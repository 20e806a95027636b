#include "batch/key_sample.h"

#include <algorithm>
#include <cstdint>

#include "platform/failure.h"

namespace keyfade::batch {
namespace {

// sum / count rounded to the nearest whole number, halves to even.
int RoundedMean(std::uint64_t sum, std::uint64_t count) {
  const std::uint64_t quotient = sum / count;
  const std::uint64_t twiceRemainder = 2 * (sum % count);
  const bool up = twiceRemainder > count || (twiceRemainder == count && quotient % 2 == 1);
  return static_cast<int>(quotient + (up ? 1 : 0));
}

}  // namespace

KeyColor SampleKeyColor(const QImage& image, PixelPosition at, int size) {
  if (at.x >= image.width() || at.y >= image.height()) {
    throw Failure(failure::kSubscriptOutOfRange,
                  QStringLiteral("the pick %1,%2 lies outside the %3 x %4 image")
                      .arg(at.x)
                      .arg(at.y)
                      .arg(image.width())
                      .arg(image.height()));
  }
  // In 64 bits, so that no size near INT_MAX can overflow.
  const std::int64_t half = size / 2;
  const int left = static_cast<int>(std::max<std::int64_t>(0, at.x - half));
  const int top = static_cast<int>(std::max<std::int64_t>(0, at.y - half));
  const int right = static_cast<int>(std::min<std::int64_t>(image.width() - 1, at.x + half));
  const int bottom = static_cast<int>(std::min<std::int64_t>(image.height() - 1, at.y + half));

  std::uint64_t red = 0, green = 0, blue = 0;
  for (int y = top; y <= bottom; ++y) {
    const uchar* pixel = image.constScanLine(y) + std::size_t{4} * left;
    for (int x = left; x <= right; ++x, pixel += 4) {
      red += pixel[0];
      green += pixel[1];
      blue += pixel[2];
    }
  }
  const std::uint64_t count = std::uint64_t(right - left + 1) * std::uint64_t(bottom - top + 1);
  return KeyColor{RoundedMean(red, count), RoundedMean(green, count), RoundedMean(blue, count)};
}

}  // namespace keyfade::batch
