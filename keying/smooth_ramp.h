#pragma once
// Cubic smooth step: 0 below edge0 (or for a NaN x), 1 at or above edge1, otherwise
// (3 - 2t) t^2 with t = (x - edge0) / (edge1 - edge0), in double precision, unrounded.
// With equal edges every x at or above them gives 1 and no division takes place.

namespace keyfade {

double SmoothRamp(float edge0, float edge1, float x);

}  // namespace keyfade
