/*
 * Fills the colour planes of a synthetic photo from formulas of pixel position plus hashed noise,
 * so a given size yields the same pixels for any thread count. The key handed out and the painted
 * backdrop share one constant, which keeps them matched. The alpha plane is allocated but not
 * written here.
 */
#include "bench/bench_image.h"

#include <cmath>

namespace keyfade::bench {
namespace {

constexpr KeyColor kBackdrop{52, 178, 74};

// A small hash, for noise that needs no state per thread.
std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ (x >> 16);
}

// Clamps before rounding, since a value past 255 would otherwise wrap in the cast.
std::uint8_t Byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

}  // namespace

KeyColor BackdropKey() { return kBackdrop; }

BenchImage MakeBenchImage(int megapixels) {
  // 3:2 frames: 2 MP is 1732 x 1155, 12 MP 4243 x 2828, 24 MP 6000 x 4000.
  const double side = std::sqrt(megapixels * 1e6 / 6.0);
  // With 24 megapixels, side is sqrt(4e6) = 2000, giving 6000 x 4000.
  const auto columns = static_cast<std::uint32_t>(std::lround(3 * side));
  const auto rows = static_cast<std::uint32_t>(std::lround(2 * side));
  BenchImage image{ChannelPlane(columns, rows),
                   ChannelPlane(columns, rows),
                   ChannelPlane(columns, rows),
                   ChannelPlane(columns, rows),
                   static_cast<std::int32_t>(columns) - 1,
                   static_cast<std::int32_t>(rows) - 1};
#pragma omp parallel for schedule(static)
  // Each row writes only its own pixels, so the threads need no locking.
  for (std::int64_t y = 0; y < rows; ++y) {
    const double v = static_cast<double>(y) / rows;
    for (std::uint32_t x = 0; x < columns; ++x) {
      const double u = static_cast<double>(x) / columns;
      const std::uint32_t noise = Hash(static_cast<std::uint32_t>(y * columns + x));
      // Separate five-bit fields give each channel its own offset from -15.5 to 15.5, centred on
      // zero.
      const double n0 = static_cast<int>(noise & 31) - 15.5,
                   n1 = static_cast<int>((noise >> 5) & 31) - 15.5,
                   n2 = static_cast<int>((noise >> 10) & 31) - 15.5;
      double red, green, blue;
      // An ellipse of subject in front of the backdrop, which has a soft gradient.
      const double du = (u - 0.55) / 0.3, dv = (v - 0.55) / 0.4;
      // Covers u from 0.25 to 0.85 and v from 0.15 to 0.95, about 38% of the frame.
      if (du * du + dv * dv < 1.0) {
        red = 128 + 100 * std::sin(9 * u + 4 * v) * std::cos(5 * v);
        green = 110 + 90 * std::sin(7 * v - 3 * u + 1.3);
        blue = 100 + 80 * std::cos(11 * u * v + 0.7);
      } else {
        // Before noise, red runs from 42 to nearly 62 across.
        red = kBackdrop.red + 20 * (u - 0.5);
        green = kBackdrop.green + 30 * (v - 0.5);
        blue = kBackdrop.blue + 15 * std::sin(3 * u);
      }
      const std::size_t i = static_cast<std::size_t>(y) * columns + x;
      image.r.data()[i] = Byte(red + n0);
      image.g.data()[i] = Byte(green + n1);
      image.b.data()[i] = Byte(blue + n2);
    }
  }
  return image;
}

}  // namespace keyfade::bench
