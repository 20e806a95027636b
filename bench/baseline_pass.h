#pragma once
// The yardstick: what it costs to read three byte planes and write one, A = (R + G + B) >> 2,
// threaded the way the keying pass is. Nothing exact can be faster.

#include <cstdint>

#include "keying/channel_plane.h"

namespace keyfade::bench {

void BaselinePass(const ChannelPlane& r, const ChannelPlane& g, const ChannelPlane& b,
                  ChannelPlane& a, int threads);

// The same for interleaved RGBA: each pixel's alpha byte becomes (R + G + B) >> 2, with the
// colours read from the pixel and nothing else written.
void InterleavedBaselinePass(std::uint8_t* rgba, std::size_t pixels, int threads);

}  // namespace keyfade::bench
