#include "panel/preview_mapping.h"

#include <cmath>

namespace keyfade {
namespace {

// Halves to even under the default rounding mode; `value` lies within 32-bit range.
std::int32_t RoundToInt(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

}  // namespace

std::int32_t PreviewSample(std::int32_t i, std::int32_t extent, std::int32_t bound) {
  const double quotient = double(extent) / double(bound);
  double sample = double(i) / quotient;
  if (std::isnan(sample)) sample = 0;  // only for an empty preview of a one-pixel image
  // Limiting before rounding gives the index that rounding first would, and keeps the
  // conversion in range.
  if (sample > bound) sample = bound;
  if (sample < 0) sample = 0;
  return RoundToInt(sample);
}

std::int32_t PickedIndex(float position, float extent, std::int32_t bound) {
  double scaled = ((1.0 / double(extent)) * double(position)) * double(bound);
  if (std::isnan(scaled)) scaled = 0;
  if (scaled < 0) scaled = 0;
  if (scaled > bound) scaled = bound;
  return RoundToInt(scaled);
}

std::int32_t RoundedExtent(double extent) {
  if (!(extent > 0)) return 0;
  if (extent > 1e9) extent = 1e9;
  return RoundToInt(extent);
}

}  // namespace keyfade
