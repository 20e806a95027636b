#pragma once
// Test helpers: planes filled with chosen colours, and the plain loop run on row bands in
// parallel, so that whole-colour-space comparisons stay quick.

#include <cstdint>
#include <vector>

#include "keying/build_alpha_plane.h"

namespace keyfade::test {

struct ColourPlanes {
  ChannelPlane r, g, b;
  std::int32_t maxX = -1, maxY = -1;
};

// Planes of `columns` columns holding the packed colours (r + 256 g + 65536 b) in order,
// row after row; the last row is padded by repeating the colours from the start.
ColourPlanes PlanesOfColours(const std::vector<std::uint32_t>& colours, std::uint32_t columns);

// Every colour r + 256 g + 65536 b, from 0 to 2^24 - 1.
std::vector<std::uint32_t> AllColours();

// A fixed pseudo-random sample of `count` colours, plus every grey and the corners of the cube.
std::vector<std::uint32_t> SampleColours(std::size_t count, std::uint32_t seed);

// BuildAlphaPlane itself, run on bands of rows on all cores; the bytes are the plain loop's.
void PlainPassInBands(const PassSettings& settings, const ColourPlanes& planes, ChannelPlane& a);

}  // namespace keyfade::test
