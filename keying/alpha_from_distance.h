#pragma once
// Alpha byte of a pixel at squared distance d from the key:
// 255 - min(255, d * factor / 255), optionally bent through SmoothRamp(0, 255, .).
// factor is 255 minus the tolerance slider's value (0..254 from the slider).
// The steps, each result rounded to single precision (the kernels name them by number):
//   1. w = d / 255
//   2. w = w * factor
//   3. w above 255 becomes 255
//   4. w below -255, or NaN, becomes -255
//   5. w = 255 - |w|
//   6. with the curve: w = SmoothRamp(0, 255, w) * 255
//   7. the byte: w rounded to the nearest whole number, halves to even

#include <cstdint>

namespace keyfade {

std::uint8_t AlphaFromDistance(float d, std::int32_t toleranceFactor, bool curve);

}  // namespace keyfade
