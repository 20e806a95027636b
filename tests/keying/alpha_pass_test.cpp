/*
 * Holds AlphaPass to the exact bytes of BuildAlphaPlane, the plain loop, over awkward shapes, key
 * types, tolerance factors, curve settings and thread counts. A pass is built once from three
 * colour planes and inclusive bounds; Run then fills an alpha plane for one PassSettings at a
 * time, so later runs may reuse what earlier ones worked out. RandomPlanes makes the colours from
 * fixed seeds, Filled gives alpha planes a known byte, and SameBytes compares whole planes, pixels
 * beyond the bounds included. Negative bounds and planes that are too small are tested without the
 * reference.
 */
#include "keying/alpha_pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

#include "keying/key_parameters.h"
#include "tests/keying/plane_views.h"

namespace keyfade {
namespace {

constexpr KeyType kTypes[] = {KeyType::RgbDifference,       KeyType::HsvDifference,
                              KeyType::HDifference,         KeyType::SDifference,
                              KeyType::VDifference,         KeyType::HDifferenceWrapped,
                              KeyType::HsvDifferenceWrapped};

struct Planes {
  ChannelPlane r, g, b;
};

// Noise around a few colour centres, so that every distance band occurs.
Planes RandomPlanes(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed) {
  Planes p{ChannelPlane(columns, rows), ChannelPlane(columns, rows), ChannelPlane(columns, rows)};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> centre(0, 255), spread(-20, 20), which(0, 3);
  const std::uint8_t centres[4][3] = {{40, 190, 70}, {0, 0, 0}, {255, 255, 255}, {200, 30, 40}};
  for (std::size_t i = 0; i < p.r.size(); ++i) {
    const int w = which(random);
    // Clamping piles values up at the ends of the byte range: around a centre of 0, the 21 spreads
    // from -20 to 0 all give exactly 0.
    const auto near = [&](int c) {
      return static_cast<std::uint8_t>(std::clamp(c + spread(random), 0, 255));
    };
    if (w == 3) {
      p.r.data()[i] = static_cast<std::uint8_t>(centre(random));
      p.g.data()[i] = static_cast<std::uint8_t>(centre(random));
      p.b.data()[i] = static_cast<std::uint8_t>(centre(random));
    } else {
      p.r.data()[i] = near(centres[w][0]);
      p.g.data()[i] = near(centres[w][1]);
      p.b.data()[i] = near(centres[w][2]);
    }
  }
  return p;
}

ChannelPlane Filled(std::uint32_t columns, std::uint32_t rows, std::uint8_t value) {
  ChannelPlane a(columns, rows);
  std::memset(a.data(), value, a.size());
  return a;
}

bool SameBytes(const ChannelPlane& x, const ChannelPlane& y) {
  // The sizes come first, so memcmp never reads past the shorter plane. Empty planes skip it,
  // because memcmp wants valid pointers even for a length of zero.
  return x.size() == y.size() && (x.size() == 0 || std::memcmp(x.data(), y.data(), x.size()) == 0);
}

// Widths around the vector block (32) and the work item (16384), one-pixel and one-row images.
TEST(AlphaPass, MatchesPlainLoopOnAwkwardShapes) {
  const std::pair<std::uint32_t, std::uint32_t> shapes[] = {
      {1, 1}, {7, 1}, {31, 2}, {32, 1}, {33, 3}, {65, 5}, {1000, 3}, {16385, 2}, {40000, 1}};
  for (const auto& [columns, rows] : shapes) {
    const Planes p = RandomPlanes(columns, rows, columns * 31 + rows);
    const auto maxX = static_cast<std::int32_t>(columns) - 1,
               maxY = static_cast<std::int32_t>(rows) - 1;
    // One pass serves all the settings of a shape, with the vector path switched on the same
    // object, so anything it keeps between runs is under test as well.
    AlphaPass pass(p.r, p.g, p.b, maxX, maxY);
    for (bool vectorised : {true, false}) {
      pass.SetVectorised(vectorised);
      for (KeyType type : kTypes) {
        for (std::int32_t slider : {1, 128, 254, 255}) {
          for (bool curve : {false, true}) {
            const PassSettings s{type, {40, 190, 70}, ToleranceFactor(slider), curve};
            // Different fills, 1 and 2, make a pixel that both sides leave unwritten show up as a
            // mismatch.
            ChannelPlane expected = Filled(columns, rows, 1), actual = Filled(columns, rows, 2);
            BuildAlphaPlane(s, p.r, p.g, p.b, expected, maxX, maxY);
            // One thread at slider 128 and a count of 0 at the others put both ways of running
            // through each shape.
            pass.Run(s, actual, slider == 128 ? 1 : 0);
            ASSERT_TRUE(SameBytes(expected, actual))
                << columns << "x" << rows << " type " << static_cast<int>(type) << " slider "
                << slider << " curve " << curve << " vectorised " << pass.vectorised();
          }
        }
      }
    }
  }
}

TEST(AlphaPass, WritesOnlyInsideTheBounds) {
  const Planes p = RandomPlanes(40, 6, 5);
  // Bounds 36 and 3 in a 40 by 6 plane leave columns 37 to 39 and rows 4 and 5 outside.
  AlphaPass pass(p.r, p.g, p.b, 36, 3);
  for (KeyType type : kTypes) {
    const PassSettings s{type, {200, 30, 40}, 100, true};
    ChannelPlane expected = Filled(40, 6, 77), actual = Filled(40, 6, 77);
    BuildAlphaPlane(s, p.r, p.g, p.b, expected, 36, 3);
    pass.Run(s, actual);
    EXPECT_TRUE(SameBytes(expected, actual)) << static_cast<int>(type);
    // The comparison alone would pass if both sides overran alike, so a pixel in the first column
    // outside and one in the first row outside are checked against the fill.
    EXPECT_EQ(actual.at(37, 0), 77);
    EXPECT_EQ(actual.at(0, 4), 77);
  }
}

TEST(AlphaPass, NegativeBoundsVisitNoPixel) {
  const Planes p = RandomPlanes(4, 4, 9);
  const std::pair<std::int32_t, std::int32_t> bounds[] = {{-1, 3}, {3, -1}, {-1, -1}};
  for (const auto& [maxX, maxY] : bounds) {
    AlphaPass pass(p.r, p.g, p.b, maxX, maxY);
    ChannelPlane a = Filled(4, 4, 33);
    pass.Run(PassSettings{}, a);
    EXPECT_TRUE(SameBytes(a, Filled(4, 4, 33))) << maxX << "," << maxY;
  }
  ChannelPlane none, noAlpha;
  // Planes without elements are accepted with negative bounds; a throw from the constructor or
  // from Run would fail the test.
  AlphaPass empty(none, none, none, -1, -1);
  empty.Run(PassSettings{}, noAlpha);
}

// The hue kept from the first run of a hue type serves later runs with other keys and types.
TEST(AlphaPass, LaterRunsWithOtherSettingsStayExact) {
  const Planes p = RandomPlanes(301, 7, 11);
  AlphaPass pass(p.r, p.g, p.b, 300, 6);
  // The order matters: a hue type comes first and others follow with different keys, so a result
  // that still depended on the first key would differ.
  const PassSettings runs[] = {
      {KeyType::HDifference, {250, 10, 12}, 127, false},
      {KeyType::RgbDifference, {0, 0, 0}, 127, false},
      {KeyType::HsvDifference, {40, 190, 70}, 1, true},
      {KeyType::HDifference, {10, 250, 12}, 254, true},
      {KeyType::SDifference, {128, 128, 128}, 50, false},
      {KeyType::VDifference, {255, 255, 255}, 0, true},
  };
  for (const PassSettings& s : runs) {
    ChannelPlane expected(301, 7), actual(301, 7);
    BuildAlphaPlane(s, p.r, p.g, p.b, expected, 300, 6);
    pass.Run(s, actual, 3);
    EXPECT_TRUE(SameBytes(expected, actual)) << static_cast<int>(s.type);
  }
}

// Factors and keys that the slider and the planes never give still follow the plain loop.
TEST(AlphaPass, SettingsOutsideTheUsualRangesFollowThePlainLoop) {
  const Planes p = RandomPlanes(70, 3, 13);
  AlphaPass pass(p.r, p.g, p.b, 69, 2);
  const std::int32_t factors[] = {-1,
                                  -254,
                                  -300,
                                  1 << 25,
                                  std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max()};
  for (KeyType type : kTypes) {
    for (std::int32_t factor : factors) {
      for (const KeyColor key : {KeyColor{40, 190, 70}, KeyColor{300, -5, 1000}}) {
        // Even factors run with the curve and odd ones without: -1 % 2 is -1 in C++, so -1 and the
        // maximum leave it off, and the other four turn it on.
        const PassSettings s{type, key, factor, factor % 2 == 0};
        ChannelPlane expected(70, 3), actual(70, 3);
        BuildAlphaPlane(s, p.r, p.g, p.b, expected, 69, 2);
        pass.Run(s, actual);
        EXPECT_TRUE(SameBytes(expected, actual))
            << static_cast<int>(type) << " factor " << factor << " key " << key.red;
      }
    }
  }
}

TEST(AlphaPass, AnyThreadCountGivesTheSameBytes) {
  const Planes p = RandomPlanes(1999, 40, 17);
  AlphaPass pass(p.r, p.g, p.b, 1998, 39);
  const PassSettings s{KeyType::HsvDifference, {40, 190, 70}, 127, true};
  ChannelPlane expected(1999, 40);
  BuildAlphaPlane(s, p.r, p.g, p.b, expected, 1998, 39);
  // 0 and -4 must be accepted as well, and 100000 exceeds the 79960 pixels there are.
  for (int threads : {1, 2, 3, 0, -4, 100000}) {
    ChannelPlane actual(1999, 40);
    pass.Run(s, actual, threads);
    EXPECT_TRUE(SameBytes(expected, actual)) << threads;
  }
}

TEST(AlphaPass, RefusesPlanesThatDoNotCoverTheBounds) {
  const Planes p = RandomPlanes(10, 10, 19);
  // Bounds of 9 need ten columns and ten rows, so each of these planes is one short in one
  // direction.
  ChannelPlane narrow(9, 10), short_(10, 9);
  EXPECT_THROW(AlphaPass(narrow, p.g, p.b, 9, 9), std::invalid_argument);
  EXPECT_THROW(AlphaPass(p.r, p.g, short_, 9, 9), std::invalid_argument);
  AlphaPass pass(p.r, p.g, p.b, 9, 9);
  EXPECT_THROW(pass.Run(PassSettings{}, narrow), std::invalid_argument);
  ChannelPlane none;
  EXPECT_THROW(pass.Run(PassSettings{}, none), std::invalid_argument);
}

}  // namespace
}  // namespace keyfade
