// Levels, grow and choke, and feather: hand-worked fixtures, and the fast forms against plain
// references on random mattes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "keying/box_feather.h"
#include "keying/disc_min_max.h"
#include "keying/matte_levels.h"

namespace keyfade {
namespace {

ChannelPlane RandomMatte(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed) {
  ChannelPlane m(columns, rows);
  std::mt19937 random(seed);
  // Mostly solid or clear, with some soft values, as a keyed matte is.
  std::uniform_int_distribution<int> kind(0, 9), soft(0, 255);
  for (std::size_t i = 0; i < m.size(); ++i) {
    const int k = kind(random);
    m.data()[i] = static_cast<std::uint8_t>(k < 4 ? 0 : (k < 8 ? 255 : soft(random)));
  }
  return m;
}

bool SameBytes(const ChannelPlane& x, const ChannelPlane& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0;
}

// A disc of `radius` around (cx, cy), 255 inside and 0 outside.
ChannelPlane Disc(std::uint32_t size, int cx, int cy, int radius) {
  ChannelPlane m(size, size);
  for (int y = 0; y < static_cast<int>(size); ++y) {
    for (int x = 0; x < static_cast<int>(size); ++x) {
      const int dx = x - cx, dy = y - cy;
      m.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
          dx * dx + dy * dy <= radius * radius ? 255 : 0;
    }
  }
  return m;
}

// The definition, pixel by pixel.
ChannelPlane PlainDisc(const ChannelPlane& in, int radius, bool largest) {
  ChannelPlane out(in.columns(), in.rows());
  const int w = static_cast<int>(in.columns()), h = static_cast<int>(in.rows());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int best = largest ? 0 : 255;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (dx * dx + dy * dy > radius * radius || sx < 0 || sy < 0 || sx >= w || sy >= h) {
            continue;
          }
          const int v = in.at(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
          best = largest ? std::max(best, v) : std::min(best, v);
        }
      }
      out.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
          static_cast<std::uint8_t>(best);
    }
  }
  return out;
}

// Three box blurs along rows, then three along columns, each sum taken in full.
ChannelPlane PlainFeather(const ChannelPlane& in, int radius) {
  ChannelPlane a = in.copy();
  const int w = static_cast<int>(in.columns()), h = static_cast<int>(in.rows());
  const int n = 2 * radius + 1;
  for (int pass = 0; pass < 6; ++pass) {
    const bool rows = pass < 3;
    ChannelPlane b(in.columns(), in.rows());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int sx = rows ? std::clamp(x + i, 0, w - 1) : x;
          const int sy = rows ? y : std::clamp(y + i, 0, h - 1);
          sum += a.at(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
        }
        b.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
            static_cast<std::uint8_t>((sum + n / 2) / n);
      }
    }
    a = std::move(b);
  }
  return a;
}

TEST(MatteLevels, WorkedValues) {
  struct Case {
    int black, white, alpha, expected;
  } cases[] = {
      {0, 255, 0, 0},       {0, 255, 77, 77},     {0, 255, 255, 255},  // the identity
      {100, 101, 100, 0},   {100, 101, 101, 255}, {100, 101, 99, 0},   // black just below white
      {100, 101, 200, 255}, {0, 2, 1, 128},                            // 127.5: halves go up
      {10, 20, 15, 128},    {10, 20, 14, 102},    {10, 20, 5, 0},     {10, 20, 30, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelledAlpha(static_cast<std::uint8_t>(c.alpha), c.black, c.white), c.expected)
        << c.black << "," << c.white << " at " << c.alpha;
  }
  ChannelPlane m = RandomMatte(300, 7, 1);
  const ChannelPlane before = m.copy();
  ApplyLevels(m, 0, 255, 3);
  EXPECT_TRUE(SameBytes(m, before));
  ApplyLevels(m, 10, 20, 3);
  for (std::size_t i = 0; i < m.size(); ++i) {
    ASSERT_EQ(m.data()[i], LevelledAlpha(before.data()[i], 10, 20)) << i;
  }
}

TEST(DiscMinMax, HalfWidthsAreExactFloorsOfTheRoot) {
  EXPECT_EQ(DiscHalfWidth(10, 0), 10);
  EXPECT_EQ(DiscHalfWidth(10, 6), 8);  // 100 - 36 = 64
  EXPECT_EQ(DiscHalfWidth(10, 7), 7);  // 51
  EXPECT_EQ(DiscHalfWidth(10, 10), 0);
  EXPECT_EQ(DiscHalfWidth(5, 3), 4);
  EXPECT_EQ(DiscHalfWidth(100, 99), 14);  // 199
}

TEST(DiscMinMax, ADiscOfTenGrownAndChokedByThree) {
  const ChannelPlane disc = Disc(41, 20, 20, 10);
  ChannelPlane grown(41, 41), choked(41, 41);
  DiscMax(disc, grown, 3, 2);
  DiscMin(disc, choked, 3, 2);
  // A disc grown by a disc is the disc of the summed radii, up to the pixel grid; the plain
  // reference is exact, and the radii bound it.
  EXPECT_TRUE(SameBytes(grown, PlainDisc(disc, 3, true)));
  EXPECT_TRUE(SameBytes(choked, PlainDisc(disc, 3, false)));
  for (int y = 0; y < 41; ++y) {
    for (int x = 0; x < 41; ++x) {
      const double r = std::hypot(x - 20, y - 20);
      const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
      if (r <= 12.0) {
        EXPECT_EQ(grown.at(ux, uy), 255) << x << "," << y;
      }
      if (r > 13.0) {
        EXPECT_EQ(grown.at(ux, uy), 0) << x << "," << y;
      }
      if (r <= 7.0) {
        EXPECT_EQ(choked.at(ux, uy), 255) << x << "," << y;
      }
      if (r > 8.0) {
        EXPECT_EQ(choked.at(ux, uy), 0) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(grown.at(33, 20), 255);  // radius 13 on the axes
  EXPECT_EQ(grown.at(34, 20), 0);
  EXPECT_EQ(choked.at(27, 20), 255);  // radius 7
  EXPECT_EQ(choked.at(28, 20), 0);
}

TEST(DiscMinMax, ASpeckAndTheBorder) {
  // One pixel grows into the disc itself; choked, it vanishes.
  ChannelPlane speck(9, 9);
  speck.at(4, 4) = 200;
  ChannelPlane out(9, 9);
  DiscMax(speck, out, 2, 1);
  EXPECT_TRUE(SameBytes(out, [] {
    ChannelPlane d = Disc(9, 4, 4, 2);
    for (std::size_t i = 0; i < d.size(); ++i) d.data()[i] = d.data()[i] ? 200 : 0;
    return d;
  }()));
  DiscMin(speck, out, 1, 1);
  EXPECT_EQ(*std::max_element(out.data(), out.data() + out.size()), 0);
  // Only pixels inside the image count: a solid image stays solid to its corners under a choke.
  ChannelPlane solid(6, 5);
  std::memset(solid.data(), 255, solid.size());
  out = ChannelPlane(6, 5);
  DiscMin(solid, out, 4, 1);
  EXPECT_TRUE(SameBytes(out, solid));
  // A radius past the whole image reaches every pixel that the disc covers.
  ChannelPlane corner(6, 5);
  corner.at(0, 0) = 90;
  DiscMax(corner, out, 100, 1);
  EXPECT_EQ(out.at(5, 4), 90);
}

TEST(DiscMinMax, MatchesThePlainDefinitionOnRandomMattes) {
  const struct {
    std::uint32_t columns, rows;
    int radius;
  } shapes[] = {{1, 1, 3},   {17, 1, 2},  {1, 23, 4}, {40, 31, 1},
                {40, 31, 5}, {64, 9, 20}, {33, 40, 9}};
  for (const auto& s : shapes) {
    const ChannelPlane m = RandomMatte(s.columns, s.rows, s.columns * 31 + s.rows);
    for (const bool largest : {true, false}) {
      const ChannelPlane expected = PlainDisc(m, s.radius, largest);
      for (const int threads : {1, 4}) {
        ChannelPlane out(s.columns, s.rows);
        (largest ? DiscMax : DiscMin)(m, out, s.radius, threads);
        EXPECT_TRUE(SameBytes(out, expected))
            << s.columns << "x" << s.rows << " R " << s.radius << (largest ? " max" : " min")
            << " threads " << threads;
      }
    }
  }
}

TEST(Feather, AStepEdgeAndAConstantImage) {
  // A step from 0 to 255 along a row, radius 1: each blur of 3 spreads it one pixel further.
  ChannelPlane step(8, 1);
  for (std::uint32_t x = 4; x < 8; ++x) step.at(x, 0) = 255;
  Feather(step, 1, 1);
  // By hand: blur 1 gives 0 0 0 85 170 255 255 255; blur 2 gives 0 0 28 85 170 227 255 255;
  // blur 3 gives 0 9 38 94 161 217 246 255. The columns of one row leave it as it is.
  const std::uint8_t byHand[8] = {0, 9, 38, 94, 161, 217, 246, 255};
  for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(step.at(x, 0), byHand[x]) << x;
  for (const int radius : {1, 7, 100}) {
    ChannelPlane flat(70, 13);
    std::memset(flat.data(), 173, flat.size());
    Feather(flat, radius, 3);
    EXPECT_EQ(std::count(flat.data(), flat.data() + flat.size(), 173),
              static_cast<std::ptrdiff_t>(flat.size()))
        << radius;
  }
}

TEST(Feather, MatchesThePlainDefinitionOnRandomMattes) {
  const struct {
    std::uint32_t columns, rows;
    int radius;
  } shapes[] = {{1, 1, 2},    {5, 3, 9},    {64, 2, 3},   {65, 70, 1},
                {130, 40, 6}, {3, 100, 50}, {200, 9, 100}};
  for (const auto& s : shapes) {
    const ChannelPlane m = RandomMatte(s.columns, s.rows, s.columns * 7 + s.rows);
    const ChannelPlane expected = PlainFeather(m, s.radius);
    for (const int threads : {1, 5}) {
      ChannelPlane out = m.copy();
      Feather(out, s.radius, threads);
      EXPECT_TRUE(SameBytes(out, expected))
          << s.columns << "x" << s.rows << " R " << s.radius << " threads " << threads;
    }
  }
}

}  // namespace
}  // namespace keyfade
