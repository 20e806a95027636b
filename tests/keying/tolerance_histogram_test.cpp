// The first-kept histogram against keying runs at several tolerances, and Otsu's choice.
#include "keying/tolerance_histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "keying/alpha_from_distance.h"
#include "keying/auto_tolerance.h"
#include "keying/key_pixels.h"
#include "keying/tolerance_thresholds.h"

namespace keyfade {
namespace {

// The generator is seeded by the caller, so the same pixel count and seed give the same bytes on
// each run. Changing the order or number of draws changes the image for every seed.
std::vector<std::uint8_t> RandomRgb(std::int32_t pixels, std::uint32_t seed) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(pixels * 3));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255), spread(-40, 40), kind(0, 2);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    // Half of the pixels near green, so that the low tolerances see something.
    const bool nearGreen = kind(random) == 0;
    // The spread of -40 to 40 is folded by abs to 0 to 40, so a near-green pixel has red and blue
    // of at most 40 and green of at least 215, and the casts to a byte cannot wrap.
    rgb[i] = static_cast<std::uint8_t>(nearGreen ? std::abs(spread(random)) : byte(random));
    rgb[i + 1] =
        static_cast<std::uint8_t>(nearGreen ? 255 - std::abs(spread(random)) : byte(random));
    rgb[i + 2] = static_cast<std::uint8_t>(nearGreen ? std::abs(spread(random)) : byte(random));
  }
  return rgb;
}

// Entry t must be the largest float distance that still gives an alpha above 0 at tolerance t.
// Both sides are checked: alpha is above 0 at the entry itself and 0 one float further up. The
// entries must also never fall as t rises, or a pixel kept at one tolerance could be lost at a
// higher one.
TEST(ToleranceHistogram, ThresholdDistancesAreExact) {
  for (const bool curve : {false, true}) {
    const auto thresholds = ThresholdDistances(curve);
    for (std::int32_t t = 1; t < 255; ++t) {
      const float d = thresholds[static_cast<std::size_t>(t)];
      EXPECT_GT(AlphaFromDistance(d, ToleranceFactor(t), curve), 0) << t;
      EXPECT_EQ(AlphaFromDistance(std::nextafter(d, 1e30f), ToleranceFactor(t), curve), 0) << t;
      EXPECT_LE(thresholds[static_cast<std::size_t>(t - 1)], d) << t;
    }
    // 255 is left out of the loop because it has no next float to test: an infinite threshold
    // keeps a pixel at whatever distance.
    EXPECT_TRUE(std::isinf(thresholds[255]));
  }
}

// A pixel counts once, in the bin of the lowest tolerance that keeps it, so the sum of bins 1 to t
// must equal the number of pixels with alpha above 0 in a real run at t.
TEST(ToleranceHistogram, CountsMatchKeyingRunsAtSeveralTolerances) {
  const std::int32_t width = 61, height = 17;
  std::vector<std::uint8_t> rgb = RandomRgb(width * height, 3);
  const PixelImage image{rgb.data(), width, height, width * 3, kRgbLayout};
  struct Variant {
    const char* name;
    KeyType type;
    bool curve;
    std::int32_t keys;
  } variants[] = {{"rgb", KeyType::RgbDifference, false, 1},
                  {"hsv-curve", KeyType::HsvDifference, true, 1},
                  {"h-wrapped", KeyType::HDifferenceWrapped, false, 1},
                  {"v", KeyType::VDifference, true, 1},
                  {"rgb-two-keys", KeyType::RgbDifference, false, 2},
                  {"hsv-wrapped-three-keys", KeyType::HsvDifferenceWrapped, true, 3}};
  for (const Variant& v : variants) {
    KeyRequest request;
    request.type = v.type;
    request.curve = v.curve;
    request.keyCount = v.keys;
    request.keys = {KeyColor{0, 255, 0}, KeyColor{200, 30, 40}, KeyColor{250, 250, 250}};
    const ToleranceHistogram histogram = FirstKeptHistogram(request, image, 4);
    EXPECT_EQ(histogram[0], 0u) << v.name;
    std::uint64_t kept = 0;
    // This carries over from one tolerance to the next, so each bin is added once: going from 3 to
    // 40 adds bins 4 to 40. The list of tolerances must therefore stay in rising order.
    std::int32_t checked = 1;
    for (const std::int32_t t : {1, 2, 3, 40, 127, 128, 200, 250, 254, 255}) {
      for (; checked <= t; ++checked) kept += histogram[static_cast<std::size_t>(checked)];
      request.tolerance = t;
      std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width * height));
      KeyPixelsInto(request, image, AlphaTarget{alpha.data(), width}, 2);
      // Partly transparent pixels count as kept too, the same test of alpha above 0 that defines
      // the thresholds.
      const auto runKept = static_cast<std::uint64_t>(
          std::count_if(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a > 0; }));
      EXPECT_EQ(kept, runKept) << v.name << " at tolerance " << t;
    }
    // The list ends at 255, so all bins are summed by now and must account for each of the 61 x 17
    // = 1037 pixels.
    EXPECT_EQ(kept, static_cast<std::uint64_t>(width * height)) << v.name;
  }
}

TEST(ToleranceHistogram, OtsuSplitsWorkedHistograms) {
  const struct {
    const char* name;
    std::vector<std::pair<int, std::uint64_t>> counts;
    std::int32_t expected;
  } cases[] = {
      // Every split in the gap separates the same two classes: the lowest wins.
      {"two-clusters", {{10, 5}, {200, 5}}, 10},
      // 1 1 2 at tolerances 1, 2, 3: v = 1 gives 25/3, v = 2 gives 9.
      {"three-bins", {{1, 1}, {2, 1}, {3, 2}}, 2},
      {"one-bin", {{77, 1000}}, 1},
      {"empty", {}, 1},
      {"only-the-last-bin-above", {{254, 3}, {255, 3}}, 254},
  };
  for (const auto& c : cases) {
    // Zeroed first, since a case lists only its filled bins.
    ToleranceHistogram h{};
    for (const auto& [t, n] : c.counts) h[static_cast<std::size_t>(t)] = n;
    EXPECT_EQ(OtsuTolerance(h), c.expected) << c.name;
  }
}

TEST(ToleranceHistogram, AutoOnATwoColourImageKeepsTheKeyAlone) {
  // Green (the key) and a red: the red is first kept only at 255, which keeps every pixel, so
  // auto takes 254, the highest that leaves it whole; keying with it gives the same bytes.
  const std::int32_t width = 16, height = 4;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
  for (std::int32_t i = 0; i < width * height; ++i) {
    const bool key = i % 3 != 0;
    rgba[static_cast<std::size_t>(i * 4)] = key ? 0 : 200;
    rgba[static_cast<std::size_t>(i * 4 + 1)] = key ? 255 : 30;
    rgba[static_cast<std::size_t>(i * 4 + 2)] = key ? 0 : 40;
    rgba[static_cast<std::size_t>(i * 4 + 3)] = 255;
  }
  const PixelImage image{rgba.data(), width, height, width * 4, kRgbaLayout};
  KeyRequest request;
  request.keys[0] = {0, 255, 0};
  request.autoTolerance = true;
  request.tolerance = 0;  // not read
  const ToleranceHistogram histogram = FirstKeptHistogram(request, image);
  // Green lies at distance 0 from the key and is first kept at 1, as bin 0 stays empty.
  EXPECT_EQ(histogram[1], 42u);  // 64 pixels, every third red
  EXPECT_EQ(histogram[255], 22u);
  // With only bins 1 and 255 filled, all splits from 1 to 254 tie, and the lowest-wins rule of the
  // two-clusters case would give 1; the tolerance in effect is the top of that gap instead.
  EXPECT_EQ(ToleranceInEffect(request, image), 254);

  std::vector<std::uint8_t> automatic(static_cast<std::size_t>(width * height));
  std::vector<std::uint8_t> chosen(automatic.size());
  KeyPixelsInto(request, image, AlphaTarget{automatic.data(), width});
  // Both fields must change: the tolerance is still 0 from above.
  request.autoTolerance = false;
  request.tolerance = 254;
  KeyPixelsInto(request, image, AlphaTarget{chosen.data(), width});
  EXPECT_EQ(automatic, chosen);
  // Pixel 0 is red and pixel 1 green; without invert the key colour is the opaque part.
  EXPECT_EQ(automatic[0], 0);
  EXPECT_EQ(automatic[1], 255);
}

}  // namespace
}  // namespace keyfade
