/*
 * Measures how far a pixel's colour lies from the key's, as a square whose root is not taken.
 * KeyDistance picks the measure: RGB uses integer differences, the hue and saturation types
 * convert both colours with ScaledHsvOf and pass them to HsvDistance, and VDifference compares two
 * weighted brightnesses.
 */
#include "keying/key_distance.h"

#include <algorithm>
#include <cmath>

#include "keying/rgb_to_hsv.h"

namespace keyfade {
namespace {

double Square(double v) { return v * v; }

}  // namespace

// Hues 10 and 250 differ by 240 one way and by 15 the other, so the result is 15. For hues in
// 0..255 it never exceeds 127.5.
float WrappedHueDifference(float keyHue, float pixelHue) {
  const float delta = static_cast<float>(std::fabs(double{keyHue} - pixelHue));
  const float around = static_cast<float>(255.0 - delta);
  return std::min(delta, around);
}

ScaledHsv ScaleHsv(float h, float s, float v) {
  ScaledHsv out;
  out.hue = static_cast<float>(double{h} / 360.0 * 255.0);  // divided first, then multiplied
  out.saturation = static_cast<float>(double{s} * 255.0);
  out.value = static_cast<float>(double{v} * 255.0);
  return out;
}

ScaledHsv ScaledHsvOf(std::int32_t r, std::int32_t g, std::int32_t b) {
  const float red = static_cast<float>(r / 255.0);
  const float green = static_cast<float>(g / 255.0);
  const float blue = static_cast<float>(b / 255.0);
  float h = 0.0f, s = 0.0f, v = 0.0f;
  RGB_To_HSV(red, green, blue, h, s, v);
  return ScaleHsv(h, s, v);
}

float HsvDistance(KeyType type, const ScaledHsv& k, const ScaledHsv& p) {
  switch (type) {
    case KeyType::HsvDifference:
      return static_cast<float>(
          (Square(double{k.hue} - p.hue) + Square(double{k.saturation} - p.saturation)) +
          Square(double{k.value} - p.value));
    // Takes the hue as a straight line: 2 against 253 gives 251^2 = 63001, where the wrapped type
    // gives 4^2 = 16.
    case KeyType::HDifference:
      return static_cast<float>(Square(double{k.hue} - p.hue));
    case KeyType::SDifference:
      return static_cast<float>(Square(double{k.saturation} - p.saturation));
    case KeyType::HDifferenceWrapped:
      return static_cast<float>(Square(WrappedHueDifference(k.hue, p.hue)));
    // The brackets fix the order of the additions; regrouping them could change the rounded
    // result, and faster passes must match it byte for byte.
    case KeyType::HsvDifferenceWrapped:
      return static_cast<float>((Square(WrappedHueDifference(k.hue, p.hue)) +
                                 Square(double{k.saturation} - p.saturation)) +
                                Square(double{k.value} - p.value));
    // Named instead of left to a default, so that a compiler can warn when a new key type is not
    // handled here.
    case KeyType::RgbDifference:
    case KeyType::VDifference:
      break;
  }
  return 0.0f;
}

float BrightnessOf(std::int32_t r, std::int32_t g, std::int32_t b) {
  return static_cast<float>(0.3 * r + 0.59 * g + 0.11 * b);
}

float BrightnessDistance(float keyL, float pixelL) {
  return static_cast<float>(Square(double{keyL} - pixelL));
}

float KeyDistance(KeyType type, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t keyR,
                  std::int32_t keyG, std::int32_t keyB) {
  switch (type) {
    case KeyType::RgbDifference: {
      // For byte colours the sum is at most 3 * 255^2 = 195075, which fits the integer and is
      // exact in single precision.
      const std::int32_t dr = keyR - r, dg = keyG - g, db = keyB - b;
      return static_cast<float>((dr * dr + dg * dg) + db * db);
    }
    case KeyType::HsvDifference:
    case KeyType::HDifference:
    case KeyType::SDifference:
    case KeyType::HDifferenceWrapped:
    case KeyType::HsvDifferenceWrapped:
      // The key is converted again on every call; a loop with a fixed key can convert it once and
      // call HsvDistance itself.
      return HsvDistance(type, ScaledHsvOf(keyR, keyG, keyB), ScaledHsvOf(r, g, b));
    case KeyType::VDifference:
      return BrightnessDistance(BrightnessOf(keyR, keyG, keyB), BrightnessOf(r, g, b));
  }
  return 0.0f;
}

}  // namespace keyfade
