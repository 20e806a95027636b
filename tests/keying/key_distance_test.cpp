/*
 * Fixes the numbers behind a key's distance: KeyDistance on whole colours, and beneath it the
 * conversion to scaled hue, saturation and value, the brightness weights and the distance between
 * two converted colours. Distances are squared and not rooted, and hue runs from 0 to 255 instead
 * of 0 to 360 degrees. Apart from a few bounds and one comparison to rounding, results are held to
 * exact equality, so a change in the order or precision of the arithmetic can show up here. Other
 * tests tie the type texts to enum values, with RGB as the fallback.
 */
#include "keying/key_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "keying/alpha_from_distance.h"
#include "keying/key_parameters.h"
#include "keying/key_type.h"

namespace keyfade {
namespace {

struct Rgb {
  std::int32_t r, g, b;
};

struct DistanceCase {
  std::string name;
  KeyType type;
  Rgb pixel;
  Rgb key;
  float d;
};

TEST(KeyDistance, WorkedExamples) {
  // V difference works on weighted brightness, while the value in the HSV types is the largest
  // channel: red against (0, 130, 0) is 76.5 against about 76.7, hence 0.04, although the largest
  // channels are 255 and 130. Greys have hue and saturation 0, which leaves black against white
  // with 255 * 255 under HSV.
  const DistanceCase cases[] = {
      {"black-white-rgb", KeyType::RgbDifference, {0, 0, 0}, {255, 255, 255}, 3.0f * 255 * 255},
      {"black-white-v", KeyType::VDifference, {0, 0, 0}, {255, 255, 255}, 255.0f * 255},
      {"ten-in-red", KeyType::RgbDifference, {100, 50, 50}, {110, 50, 50}, 100.0f},
      {"ten-in-blue", KeyType::RgbDifference, {0, 0, 255}, {0, 0, 245}, 100.0f},
      {"three-channels", KeyType::RgbDifference, {1, 2, 3}, {4, 6, 15}, 9.0f + 16 + 144},
      {"red-vs-dark-green-v", KeyType::VDifference, {255, 0, 0}, {0, 130, 0}, 0.039998781f},
      {"black-white-s", KeyType::SDifference, {0, 0, 0}, {255, 255, 255}, 0.0f},
      {"red-white-s", KeyType::SDifference, {255, 0, 0}, {255, 255, 255}, 255.0f * 255},
      {"black-white-hsv", KeyType::HsvDifference, {0, 0, 0}, {255, 255, 255}, 255.0f * 255},
      {"red-blue-h", KeyType::HDifference, {255, 0, 0}, {0, 0, 255}, 170.0f * 170},
      // Blue (240 degrees, 170) lies 85 from red the short way round; magenta (300, 212.5) 42.5.
      {"red-blue-h-wrapped", KeyType::HDifferenceWrapped, {255, 0, 0}, {0, 0, 255}, 85.0f * 85},
      {"red-magenta-h-wrapped",
       KeyType::HDifferenceWrapped,
       {255, 0, 255},
       {255, 0, 0},
       42.5f * 42.5f},
      {"red-magenta-hsv-wrapped",
       KeyType::HsvDifferenceWrapped,
       {255, 0, 255},
       {255, 0, 0},
       42.5f * 42.5f},
      {"red-dark-blue-hsv-wrapped",
       KeyType::HsvDifferenceWrapped,
       {0, 0, 51},
       {255, 0, 0},
       85.0f * 85 + 204.0f * 204},
      {"green-green-h-wrapped", KeyType::HDifferenceWrapped, {0, 255, 0}, {0, 200, 0}, 0.0f},
  };
  for (const DistanceCase& c : cases) {
    EXPECT_EQ(KeyDistance(c.type, c.pixel.r, c.pixel.g, c.pixel.b, c.key.r, c.key.g, c.key.b), c.d)
        << c.name;
  }
}

TEST(KeyDistance, EqualColoursGiveZeroUnderEveryType) {
  const Rgb colours[] = {{0, 0, 0}, {255, 255, 255}, {128, 7, 250}, {3, 200, 99}, {77, 77, 77}};
  // The index doubles as the enum value, so the texts have to stay in the order of KeyType.
  for (std::size_t t = 0; t < kAllKeyTypeTexts.size(); ++t) {
    for (const Rgb& c : colours) {
      EXPECT_EQ(KeyDistance(static_cast<KeyType>(t), c.r, c.g, c.b, c.r, c.g, c.b), 0.0f)
          << kAllKeyTypeTexts[t] << " " << c.r << "," << c.g << "," << c.b;
    }
  }
}

TEST(KeyDistance, ConversionInputsAreBytesOver255RoundedToSingle) {
  // 128 / 255 = 0.50196081 in single precision; v * 255 of it is not exactly 128.
  const ScaledHsv grey = ScaledHsvOf(128, 128, 128);
  // The byte is divided first and rounded to single, then multiplied in double and rounded again.
  // 255 / 255 is exactly 1, so full red comes back as exactly 255.
  EXPECT_EQ(grey.value, static_cast<float>(double{0.50196081f} * 255.0));
  EXPECT_EQ(grey.hue, 0.0f);
  EXPECT_EQ(grey.saturation, 0.0f);
  EXPECT_EQ(ScaledHsvOf(255, 0, 0).value, 255.0f);
}

TEST(KeyDistance, HueIsScaledWithoutWrapAround) {
  const float h10 = ScaleHsv(10.0f, 0, 0).hue;
  const float h346 = ScaleHsv(346.0f, 0, 0).hue;
  const float h350 = ScaleHsv(350.0f, 0, 0).hue;
  EXPECT_EQ(h10, 7.0833335f);
  EXPECT_EQ(h350, 247.91667f);
  EXPECT_EQ(h346, 245.08333f);
  // Saturation and value are zero on both sides, so the hue stands alone. 346 and 350 degrees are
  // 4 * 255 / 360 = 2.8333 apart, squared 8.0278.
  const auto d = [](float a, float b) {
    return HsvDistance(KeyType::HDifference, {a, 0, 0}, {b, 0, 0});
  };
  // 247.91667 - 7.0833335 is 240.833338 exactly in double; its square rounds to 58000.6953.
  EXPECT_EQ(d(h10, h350), 58000.6953f);
  EXPECT_EQ(d(h346, h350), 8.0278358f);
  // Reds on either side of 0 degrees lie at opposite ends of the scale.
  EXPECT_GT(KeyDistance(KeyType::HDifference, 255, 0, 8, 255, 8, 0), 240.0f * 240.0f);
}

TEST(KeyDistance, WrappedHueMeetsItselfAtRed) {
  // Equal saturation and value cancel, so the HSV type gives the hue part alone. 2 and 358 degrees
  // scale to 1.4167 and 253.5833; their gap of 252.1667 becomes 255 - 252.1667 = 2.8333, the same
  // as from 2 to 6 degrees.
  const auto hue = [](float degrees) { return ScaledHsv{ScaleHsv(degrees, 0, 0).hue, 0.5f, 9.0f}; };
  for (KeyType type : {KeyType::HDifferenceWrapped, KeyType::HsvDifferenceWrapped}) {
    const float across = HsvDistance(type, hue(2.0f), hue(358.0f));
    const float sameSide = HsvDistance(type, hue(2.0f), hue(6.0f));
    // 255 - delta in single precision loses the low bits of the scaled hues: the two agree to
    // rounding, and give the same alpha at every tolerance.
    EXPECT_NEAR(across, sameSide, 1e-3f) << static_cast<int>(type);
    // Swapping the two colours must give an equal result, with no allowance for rounding.
    EXPECT_EQ(across, HsvDistance(type, hue(358.0f), hue(2.0f))) << static_cast<int>(type);
    for (std::int32_t t = 1; t <= 255; ++t) {
      for (const bool curve : {false, true}) {
        EXPECT_EQ(AlphaFromDistance(across, ToleranceFactor(t), curve),
                  AlphaFromDistance(sameSide, ToleranceFactor(t), curve))
            << static_cast<int>(type) << " at " << t;
      }
    }
  }
  // The filter's H difference keeps the two ends of the scale apart.
  EXPECT_GT(HsvDistance(KeyType::HDifference, hue(2.0f), hue(358.0f)), 250.0f * 250.0f);
}

TEST(KeyDistance, TheFilterReadsOnlyItsOwnFiveTypes) {
  for (std::size_t t = 0; t < kKeyTypeTexts.size(); ++t) {
    EXPECT_EQ(KeyTypeFromText(kKeyTypeTexts[t]), static_cast<KeyType>(t));
    EXPECT_EQ(kAllKeyTypeTexts[t], kKeyTypeTexts[t]);
  }
  // Entries 5 and 6 name the wrapped types, which this text lookup does not select: they fall back
  // to RGB like an unknown text.
  EXPECT_EQ(KeyTypeFromText(kAllKeyTypeTexts[5]), KeyType::RgbDifference);
  EXPECT_EQ(KeyTypeFromText(kAllKeyTypeTexts[6]), KeyType::RgbDifference);
}

TEST(KeyDistance, BrightnessIsWeightedAndExactForGreys) {
  // The weights are 0.30, 0.59 and 0.11: 255 * 0.59 = 150.45. They add up to 1, so a grey keeps
  // its level, here without even a rounding error.
  EXPECT_EQ(BrightnessOf(255, 0, 0), 76.5f);
  EXPECT_EQ(BrightnessOf(0, 255, 0), 150.45f);
  EXPECT_EQ(BrightnessOf(0, 0, 255), 28.05f);
  EXPECT_EQ(BrightnessOf(0, 130, 0), 76.699997f);
  for (std::int32_t k = 0; k <= 255; ++k) {
    ASSERT_EQ(BrightnessOf(k, k, k), static_cast<float>(k)) << k;
  }
}

TEST(KeyDistance, SquaredNotRooted) {
  // A distance of 10 in one channel is 100 under every measure on that channel's scale.
  EXPECT_EQ(KeyDistance(KeyType::RgbDifference, 0, 0, 0, 0, 10, 0), 100.0f);
  EXPECT_EQ(KeyDistance(KeyType::VDifference, 10, 10, 10, 20, 20, 20), 100.0f);
}

TEST(KeyTypeText, ExactMatchOnly) {
  // The explicit length of 13 keeps the trailing NUL in the view, so the match has to compare
  // lengths as well and not stop at the end of a C string.
  const std::pair<std::string_view, KeyType> cases[] = {
      {"RGB difference", KeyType::RgbDifference},
      {"HSV difference", KeyType::HsvDifference},
      {"H difference", KeyType::HDifference},
      {"S difference", KeyType::SDifference},
      {"V difference", KeyType::VDifference},
      {"v difference", KeyType::RgbDifference},
      {"V difference ", KeyType::RgbDifference},
      {" H difference", KeyType::RgbDifference},
      {"HSV  difference", KeyType::RgbDifference},
      {"HSV", KeyType::RgbDifference},
      {"", KeyType::RgbDifference},
      {std::string_view("S difference\0", 13), KeyType::RgbDifference},
  };
  for (const auto& [text, type] : cases) {
    EXPECT_EQ(KeyTypeFromText(text), type) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace keyfade
