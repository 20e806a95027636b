#pragma once
// Whether the planes of an image fit in memory, asked before any plane is fetched, so that
// bounds the program could never hold are a clear failure instead of an allocation deep
// inside a copy.

#include <cstdint>

namespace keyfade {

// The filter holds this many planes of the image's size: four working planes and four
// start-up copies.
inline constexpr int kPlanesHeld = 8;

// Throws Failure (7, out of memory) when kPlanesHeld planes of ExtentOfBound(maxX) x
// ExtentOfBound(maxY) bytes exceed the machine's image budget (half of physical memory, the
// rule by which the host and the batch tool open images too). Bounds below 0 (an empty
// image) always fit.
void CheckPlanesFit(std::int32_t maxX, std::int32_t maxY);

}  // namespace keyfade
