#pragma once
// Feather: three box blurs of width 2R + 1 along the rows, then three along the columns. Each
// blur gives (sum + n div 2) div n with n = 2R + 1, and a pixel beyond the image's edge repeats
// the edge pixel. Close to a Gaussian, exact in integers; running sums make the cost per pixel
// the same for every R.

#include <cstdint>
#include <vector>

#include "keying/channel_plane.h"

namespace keyfade {

// The buffers Feather keeps between calls: they only grow, so that mattes of one size allocate
// only the first time, and they are had before the threads start.
struct FeatherScratch {
  std::vector<std::vector<std::uint8_t>> rows;    // two a thread, a row each
  std::vector<std::vector<std::uint8_t>> strips;  // two a thread, a strip of columns each
  std::vector<std::vector<std::uint32_t>> sums;   // one a thread
};

// In place; radius 0 leaves the matte as it is.
void Feather(ChannelPlane& matte, std::int32_t radius, int threads = 0);
void Feather(ChannelPlane& matte, std::int32_t radius, FeatherScratch& scratch, int threads = 0);

}  // namespace keyfade
