/*
 * Pins down the plain loop that other tests use as their reference: which pixels it visits, and
 * how a settings record turns into an alpha byte. Bounds are inclusive, a negative one means no
 * pixel, and pixels outside keep their byte, so the tests of the bounds start from a known fill.
 */
#include "keying/build_alpha_plane.h"

#include <gtest/gtest.h>

#include "keying/alpha_from_distance.h"

namespace keyfade {
namespace {

ChannelPlane Filled(std::uint32_t columns, std::uint32_t rows, std::uint8_t value) {
  ChannelPlane p(columns, rows);
  for (std::size_t i = 0; i < p.size(); ++i) p.data()[i] = value;
  return p;
}

TEST(BuildAlphaPlane, VisitsExactlyTheBoundsInMemoryOrder) {
  // 5 x 3 planes, bounds x 0..3 and y 0..1: the last column and row stay as they were.
  ChannelPlane r(5, 3), g(5, 3), b(5, 3);
  // Red is 10x + y, different at each of the 15 pixels, so swapped coordinates would measure the
  // wrong colour. Green and blue are expected to read as 0 from a new plane.
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) r.at(x, y) = static_cast<std::uint8_t>(10 * x + y);
  }
  ChannelPlane a = Filled(5, 3, 7);
  PassSettings s;
  s.key = {10, 0, 0};
  s.toleranceFactor = 1;
  BuildAlphaPlane(s, r, g, b, a, 3, 1);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      const int expected =
          (x <= 3 && y <= 1)
              ? AlphaFromDistance(KeyDistance(s.type, r.at(x, y), 0, 0, 10, 0, 0), 1, false)
              : 7;
      EXPECT_EQ(a.at(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(a.at(1, 0), 255);  // the key colour itself
}

TEST(BuildAlphaPlane, ZeroBoundsKeyOnePixelAndNegativeBoundsNone) {
  ChannelPlane r = Filled(2, 2, 100), g = Filled(2, 2, 100), b = Filled(2, 2, 100);
  PassSettings s;  // key black, factor 127: (100, 100, 100) lies far off
  ChannelPlane a = Filled(2, 2, 9);
  BuildAlphaPlane(s, r, g, b, a, 0, 0);
  EXPECT_EQ(a.at(0, 0), 0);
  EXPECT_EQ(a.at(1, 0), 9);
  EXPECT_EQ(a.at(0, 1), 9);

  // The last entry holds the lowest int32, from which nothing can be subtracted without overflow.
  const std::pair<std::int32_t, std::int32_t> empty[] = {
      {-1, 1}, {1, -1}, {-1, -1}, {std::numeric_limits<std::int32_t>::min(), 1}};
  for (const auto& [maxX, maxY] : empty) {
    ChannelPlane untouched = Filled(2, 2, 9);
    BuildAlphaPlane(s, r, g, b, untouched, maxX, maxY);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(untouched.data()[i], 9) << maxX << "," << maxY;
  }
  // Planes without any element, as the host link makes for an empty image.
  ChannelPlane none;
  BuildAlphaPlane(s, none, none, none, none, -1, -1);
}

TEST(BuildAlphaPlane, UnknownTextMeasuresAsRgb) {
  ChannelPlane r = Filled(1, 1, 0), g = Filled(1, 1, 10), b = Filled(1, 1, 0);
  ChannelPlane a(1, 1);
  PassSettings s;
  // The text differs from the real one in case alone, which is enough to miss it. Against the
  // default black key, (0, 10, 0) then measures 10 * 10 = 100, and factor 127 turns that into 205.
  s.type = KeyTypeFromText("rgb difference");
  s.toleranceFactor = 127;
  BuildAlphaPlane(s, r, g, b, a, 0, 0);
  EXPECT_EQ(a.at(0, 0), 205);
}

}  // namespace
}  // namespace keyfade
