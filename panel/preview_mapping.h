#pragma once
// The arithmetic that ties preview positions to image positions. Divisions are done in
// double precision; every rounding goes to the nearest whole number, halves to even.

#include <cstdint>

namespace keyfade {

// The image index that preview column (or row) `i` of a preview `extent` pixels wide
// samples: i / (extent / bound), the inner quotient first, rounded, then limited to
// `bound` and to 0 in that order. A bound of 0 maps everything to 0.
std::int32_t PreviewSample(std::int32_t i, std::int32_t extent, std::int32_t bound);

// The image index under a pointer at `position` on a preview `extent` pixels wide (the
// toolkit's single-precision client size, not rounded): ((1 / extent) * position) * bound,
// left to right, limited to 0..bound before it is rounded so that no position overflows.
// For a bound below 0 (an empty image) the result is below 0 and names no pixel.
std::int32_t PickedIndex(float position, float extent, std::int32_t bound);

// The preview's whole-pixel size from the toolkit's client size.
std::int32_t RoundedExtent(double extent);

}  // namespace keyfade
