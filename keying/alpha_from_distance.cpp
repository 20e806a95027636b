/*
 * Maps one squared distance to an alpha byte, narrowing to float after each step because the
 * vector code reproduces those same roundings.
 */
#include "keying/alpha_from_distance.h"

#include <cmath>

#include "keying/smooth_ramp.h"

namespace keyfade {

std::uint8_t AlphaFromDistance(float d, std::int32_t toleranceFactor, bool curve) {
  float w = static_cast<float>(double{d} / 255.0);                         // 1
  w = static_cast<float>(double{w} * toleranceFactor);                     // 2
  if (w > 255.0f) w = 255.0f;                                              // 3
  // NaN compares false with both limits, so it needs its own test; without the curve it ends as
  // alpha 0.
  if (w < -255.0f || std::isnan(w)) w = -255.0f;                           // 4
  w = static_cast<float>(255.0 - std::fabs(double{w}));                    // 5
  if (curve) w = static_cast<float>(SmoothRamp(0.0f, 255.0f, w) * 255.0);  // 6
  // 7: the default rounding mode is to nearest, halves to even.
  return static_cast<std::uint8_t>(std::nearbyint(w));
}

}  // namespace keyfade
