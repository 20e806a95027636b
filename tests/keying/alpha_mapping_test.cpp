/*
 * Pins down how a colour distance becomes an alpha byte: it is weighted by the slider's factor,
 * limited, taken from 255, optionally bent by a smooth curve, and rounded. The first two tests
 * check whole results through AlphaFromDistance, some with distances from KeyDistance; the others
 * check SmoothRamp alone. Comparisons are exact, so a change of precision or of rounding in the
 * formula can break them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "keying/alpha_from_distance.h"
#include "keying/key_distance.h"
#include "keying/key_parameters.h"
#include "keying/smooth_ramp.h"

namespace keyfade {
namespace {

struct AlphaCase {
  std::string name;
  // Squared in the cases named "apart": 10 apart is 100.
  float d;
  std::int32_t slider;
  int linear;  // curve off
  int curved;  // curve on
};

// d, the slider's value (factor 255 - value) and the bytes with the curve off and on.
TEST(AlphaFromDistance, WorkedExamples) {
  const float blackWhiteRgb = KeyDistance(KeyType::RgbDifference, 0, 0, 0, 255, 255, 255);
  const float blackWhiteV = KeyDistance(KeyType::VDifference, 0, 0, 0, 255, 255, 255);
  const float blueBlackV = KeyDistance(KeyType::VDifference, 0, 0, 255, 0, 0, 0);
  // For 10 apart at slider 128, 100 * 127 / 255 = 49.80 leaves 205.196, so 205; the curve makes
  // that 229.618, so 230. At 23 apart the weight 263.5 is limited to 255, which leaves 0. Slider
  // 255 makes the factor 0, so distance no longer counts.
  const AlphaCase cases[] = {
      {"key colour, slider 128", 0.0f, 128, 255, 255},
      {"key colour, slider 1", 0.0f, 1, 255, 255},
      {"10 apart, slider 128", 100.0f, 128, 205, 230},
      {"22 apart, slider 128", 484.0f, 128, 14, 2},
      {"23 apart, slider 128", 529.0f, 128, 0, 0},
      {"1 apart, slider 1", 1.0f, 1, 254, 255},
      {"15 apart, slider 1", 225.0f, 1, 31, 10},
      {"16 apart, slider 1", 256.0f, 1, 0, 0},  // w = 254.99609 leaves 0.0039063
      {"black-white rgb, slider 254", blackWhiteRgb, 254, 0, 0},
      {"black-white v, slider 254", blackWhiteV, 254, 0, 0},
      {"blue-black v, slider 254", blueBlackV, 254, 252, 255},
      {"farthest, slider 255", 3.0f * 255 * 255, 255, 255, 255},
      {"10 apart, slider 255", 100.0f, 255, 255, 255},
      // w = 0.5 leaves 254.5, which rounds to the even 254; w = 127.5 stays at 127.5 under
      // the curve too, and rounds to 128; 2.5 rounds to 2.
      {"half to even high", 127.5f, 254, 254, 255},
      {"half to even middle", 127.5f * 255, 254, 128, 128},
      {"half to even low", 252.5f * 255, 254, 2, 0},
  };
  for (const AlphaCase& c : cases) {
    EXPECT_EQ(AlphaFromDistance(c.d, ToleranceFactor(c.slider), false), c.linear) << c.name;
    EXPECT_EQ(AlphaFromDistance(c.d, ToleranceFactor(c.slider), true), c.curved)
        << c.name << ", curve";
  }
}

TEST(AlphaFromDistance, LimitsActOnNegativeFactorsAndNotANumber) {
  // Not a number has to end as 0, like an infinite distance; casting it to an integer would be
  // undefined, so the limits must catch it first.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (bool curve : {false, true}) {
    EXPECT_EQ(AlphaFromDistance(nan, 127, curve), 0) << curve;
    EXPECT_EQ(AlphaFromDistance(std::numeric_limits<float>::infinity(), 127, curve), 0) << curve;
    // A negative factor mirrors through the absolute value, and is limited at -255.
    EXPECT_EQ(AlphaFromDistance(100.0f, -127, curve), AlphaFromDistance(100.0f, 127, curve));
    EXPECT_EQ(AlphaFromDistance(195075.0f, -254, curve), 0) << curve;
    // The smallest 32-bit integer has no positive counterpart, so its sign can only be dropped
    // after conversion to floating point.
    EXPECT_EQ(AlphaFromDistance(195075.0f, std::numeric_limits<std::int32_t>::min(), curve), 0);
    EXPECT_EQ(AlphaFromDistance(195075.0f, std::numeric_limits<std::int32_t>::max(), curve), 0);
  }
}

TEST(SmoothRamp, Values) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(SmoothRamp(0, 255, 0), 0.0);
  EXPECT_EQ(SmoothRamp(0, 255, 255), 1.0);
  EXPECT_EQ(SmoothRamp(0, 255, 127.5f), 0.5);
  EXPECT_EQ(SmoothRamp(0, 255, -0.001f), 0.0);
  EXPECT_EQ(SmoothRamp(0, 255, 300.0f), 1.0);
  EXPECT_EQ(SmoothRamp(0, 255, nan), 0.0);
  // These inputs are the uncurved alphas at factor 127 for squared distances 100 and 400: 255 -
  // 400 * 127 / 255 = 55.784.
  EXPECT_EQ(static_cast<float>(SmoothRamp(0, 255, 205.19608f) * 255.0), 229.61809f);
  EXPECT_EQ(static_cast<float>(SmoothRamp(0, 255, 55.784317f) * 255.0), 31.271151f);
  // Unrounded: the double result, not its single-precision neighbour.
  const double quarter = SmoothRamp(0, 255, 63.75f);
  EXPECT_EQ(quarter, (3.0 - 2.0 * 0.25) * 0.0625);
  EXPECT_EQ(SmoothRamp(0, 255, 1.0f), (3.0 - 2.0 / 255.0) * (1.0 / 255.0 * (1.0 / 255.0)));
}

// With equal edges the usual (x - low) / (high - low) would be 0 / 0 at the edge. The ramp becomes
// a step instead: 1 from the edge upwards, 0 below it.
TEST(SmoothRamp, EqualEdgesStepWithoutDividing) {
  EXPECT_EQ(SmoothRamp(5, 5, 5), 1.0);
  EXPECT_EQ(SmoothRamp(5, 5, 1e30f), 1.0);
  EXPECT_EQ(SmoothRamp(5, 5, 4.999f), 0.0);
  EXPECT_EQ(SmoothRamp(0, 0, 0), 1.0);
  EXPECT_FALSE(std::isnan(SmoothRamp(0, 0, 0)));
}

}  // namespace
}  // namespace keyfade
