#pragma once
// Alpha byte of a pixel at squared distance d from the key:
// 255 - min(255, d * factor / 255), optionally bent through SmoothRamp(0, 255, .),
// every step rounded to single precision, the byte rounded half to even.
// factor is 255 minus the tolerance slider's value (0..254 from the slider).

#include <cstdint>

namespace keyfade {

std::uint8_t AlphaFromDistance(float d, std::int32_t toleranceFactor, bool curve);

}  // namespace keyfade
