// --tolerance auto's choice: how far the border says the screen reaches, and the gap above it.
#include "keying/auto_tolerance.h"

#include <gtest/gtest.h>

#include <vector>

#include "keying/key_pixels.h"

namespace keyfade {
namespace {

using Bins = std::vector<std::pair<int, std::uint64_t>>;

ToleranceHistogram Histogram(const Bins& bins) {
  ToleranceHistogram h{};
  for (const auto& [t, n] : bins) h[static_cast<std::size_t>(t)] += n;
  return h;
}

// An uneven screen's first kept: 20 pixels at each tolerance from..to.
Bins Screen(int from, int to, std::uint64_t each = 20) {
  Bins bins;
  for (int t = from; t <= to; ++t) bins.emplace_back(t, each);
  return bins;
}

Bins Join(Bins a, const Bins& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ScreenGapTolerance, TheScreenReachesAsFarAsTheBorderSays) {
  const struct {
    const char* name;
    Bins border;
    std::int32_t expected;
  } cases[] = {
      {"empty", {}, 0},
      {"flat-screen", {{1, 500}}, 1},
      // 46 x 100 pixels and a tail of 4 (under 1 in 1000): the tail is noise.
      {"uneven-with-a-noise-tail", Join(Screen(200, 245, 100), {{247, 2}, {248, 2}}), 245},
      {"uneven-with-its-tail", Join(Screen(200, 245), {{246, 15}, {248, 1}}), 248},
      {"a-stray-pixel-beyond-a-gap", Join(Screen(200, 245), {{250, 1}}), 245},
      // A third of the border is the subject, far from the screen.
      {"subject-on-a-third", {{1, 200}, {252, 60}, {253, 40}}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenReach(Histogram(c.border)), c.expected) << c.name;
}

TEST(ScreenGapTolerance, ChoosesTheTopOfTheGapBetweenScreenAndSubject) {
  const Bins uneven = Screen(1, 245);
  const struct {
    const char* name;
    Bins image, border;
    std::int32_t expected;
  } cases[] = {
      // A few edge pixels at 248 and the subject at 252: the split lies between them, and of
      // the tied ones the highest, just below the subject.
      {"edges-and-subject", Join(uneven, {{248, 10}, {252, 1000}}), uneven, 251},
      {"flat-screen-solid-subject", {{1, 900}, {180, 100}}, {{1, 120}}, 179},
      {"screen-alone", uneven, uneven, 254},
      // A flat screen: many soft edges spread from 2 to 250, so Otsu's split falls among them;
      // the choice is the top of the gap, just below the subject at 253.
      {"flat-screen-many-edges",
       Join(Join({{1, 9000}}, Screen(2, 250, 10)), {{253, 5000}}),
       {{1, 300}},
       252},
      // A subject spread evenly over 40 tolerances has no mass to stop below: Otsu's split.
      {"subject-without-a-mass", Join({{1, 900}}, Screen(200, 239, 10)), {{1, 90}}, 219},
      // No border to read: Otsu's split of the whole (two clusters: the lowest of the gap).
      {"no-border", {{10, 5}, {200, 5}}, {}, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenGapTolerance(Histogram(c.image), Histogram(c.border)), c.expected) << c.name;
  }
}

TEST(ScreenGapTolerance, SplitsSoftEdgesFromTheSubjectAboveAnUnevenScreen) {
  // The shape met on a lit, noisy screen keyed with one pick: the screen up to 245, sparse soft
  // edges up to 251, the subject's mass from 252. The choice lies in the gap or at the mass's
  // first tolerance (which keys those pixels barely, at an alpha of 1 or so); Otsu's split of
  // the whole lies in the screen.
  const Bins screen = Screen(1, 245, 400);
  const ToleranceHistogram image =
      Histogram(Join(Join(screen, Screen(246, 251, 60)), Screen(252, 254, 9000)));
  const std::int32_t chosen = ScreenGapTolerance(image, Histogram(Screen(1, 245, 4)));
  EXPECT_GE(chosen, 246);
  EXPECT_LE(chosen, 252);
  EXPECT_LT(OtsuTolerance(image), 245);
}

// A green screen lit unevenly, from 255 down to 165 in green across the frame, and a red
// square in the middle: with the tolerance auto chooses, keyed with the key at the bright end,
// the whole screen is kept (so --invert removes some of it everywhere) and the square is not.
TEST(ScreenGapTolerance, AutoKeepsAnUnevenScreenAndLeavesTheSubject) {
  const std::int32_t size = 64;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4));
  const auto subject = [](std::int32_t x, std::int32_t y) {
    return x >= 22 && x < 42 && y >= 22 && y < 42;
  };
  for (std::int32_t y = 0; y < size; ++y) {
    for (std::int32_t x = 0; x < size; ++x) {
      std::uint8_t* p = &rgba[static_cast<std::size_t>((y * size + x) * 4)];
      p[0] = subject(x, y) ? 200 : 0;
      p[1] = static_cast<std::uint8_t>(subject(x, y) ? 40 : 255 - (x + y) * 90 / (2 * size - 2));
      p[2] = subject(x, y) ? 30 : 0;
      p[3] = 255;
    }
  }
  const PixelImage image{rgba.data(), size, size, size * 4, kRgbaLayout};
  KeyRequest request;
  request.keys[0] = {0, 255, 0};
  request.autoTolerance = true;
  const std::int32_t chosen = ToleranceInEffect(request, image);

  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(size * size));
  request.autoTolerance = false;
  request.tolerance = chosen;
  KeyPixelsInto(request, image, AlphaTarget{alpha.data(), size});
  for (std::int32_t y = 0; y < size; ++y) {
    for (std::int32_t x = 0; x < size; ++x) {
      const std::uint8_t a = alpha[static_cast<std::size_t>(y * size + x)];
      if (subject(x, y)) {
        ASSERT_EQ(a, 0) << x << "," << y << " at tolerance " << chosen;
      } else {
        ASSERT_GT(a, 0) << x << "," << y << " at tolerance " << chosen;
      }
    }
  }
  // The whole image's Otsu split, auto's choice before, falls inside the screen.
  request.tolerance = OtsuTolerance(FirstKeptHistogram(request, image));
  KeyPixelsInto(request, image, AlphaTarget{alpha.data(), size});
  EXPECT_EQ(alpha[static_cast<std::size_t>(size * size - 1)], 0);
}

// The border histogram counts each outermost pixel once, whatever the image's shape.
TEST(ScreenGapTolerance, BorderCountsEachOutermostPixelOnce) {
  for (const auto& [width, height] : {std::pair{1, 1}, {5, 1}, {1, 5}, {2, 2}, {7, 3}, {9, 9}}) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 0);
    // The inside is red, the border the key: every border pixel is first kept at 1.
    for (std::int32_t y = 1; y + 1 < height; ++y) {
      for (std::int32_t x = 1; x + 1 < width; ++x)
        rgba[static_cast<std::size_t>((y * width + x) * 4)] = 255;
    }
    const PixelImage image{rgba.data(), width, height, width * 4, kRgbaLayout};
    KeyRequest request;
    request.keys[0] = {0, 0, 0};
    const ToleranceHistogram border = BorderFirstKeptHistogram(request, image);
    const std::uint64_t ring = static_cast<std::uint64_t>(
        width * height - std::max(0, width - 2) * std::max(0, height - 2));
    EXPECT_EQ(border[1], ring) << width << "x" << height;
    std::uint64_t total = 0;
    for (const std::uint64_t n : border) total += n;
    EXPECT_EQ(total, ring) << width << "x" << height;
  }
}

}  // namespace
}  // namespace keyfade
