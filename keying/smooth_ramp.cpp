/*
 * Eases x from 0 to 1 between two edges, widening to double before it subtracts.
 */
#include "keying/smooth_ramp.h"

#include <cmath>

namespace keyfade {

double SmoothRamp(float edge0, float edge1, float x) {
  if (x < edge0 || std::isnan(x)) return 0.0;
  if (x >= edge1) return 1.0;
  const double t = (double{x} - edge0) / (double{edge1} - edge0);
  return (3.0 - 2.0 * t) * (t * t);
}

}  // namespace keyfade
