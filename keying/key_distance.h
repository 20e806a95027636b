#pragma once
// Squared distance between a pixel colour and the key colour under one key type.
// Every listed step is evaluated in double precision and rounded to single precision at
// its end. Results are never negative and are 0 when the colours agree; at most 3 * 255^2
// for RGB and HSV difference, 255^2 for the others.

#include <cstdint>

#include "keying/key_type.h"

namespace keyfade {

struct KeyColor {
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
};

// Hue, saturation and value of a byte colour on the 0..255 scale of the colour bytes:
// H' = h / 360 * 255, S' = s * 255, V' = v * 255, each rounded to single precision.
struct ScaledHsv {
  float hue = 0.0f;
  float saturation = 0.0f;
  float value = 0.0f;
};
ScaledHsv ScaledHsvOf(std::int32_t r, std::int32_t g, std::int32_t b);
// The scaling step alone, for a conversion result h (degrees), s and v (fractions).
ScaledHsv ScaleHsv(float h, float s, float v);

// The wrapped hue difference: |keyHue - pixelHue|, then the smaller of it and 255 minus it,
// each step rounded to single precision. 2 degrees against 358 is as near as 2 against 6.
float WrappedHueDifference(float keyHue, float pixelHue);

// The distance step of the HSV measures (HsvDifference, HDifference, SDifference and the two
// wrapped ones) on scaled quantities.
// Any other type gives 0.
float HsvDistance(KeyType type, const ScaledHsv& key, const ScaledHsv& pixel);

// Weighted brightness L = 0.3 r + 0.59 g + 0.11 b, products and sums in that order.
float BrightnessOf(std::int32_t r, std::int32_t g, std::int32_t b);

// The distance step of "V difference": (keyL - pixelL)^2.
float BrightnessDistance(float keyL, float pixelL);

float KeyDistance(KeyType type, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t keyR,
                  std::int32_t keyG, std::int32_t keyB);

}  // namespace keyfade
