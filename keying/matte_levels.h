#pragma once
// Levels on a matte: every alpha A becomes (A - black) * 255 / (white - black), to the nearest
// whole number with halves up, clamped to 0..255. 0 and 255 leave the matte as it is.

#include <cstdint>

#include "keying/channel_plane.h"

namespace keyfade {

// 0 <= black < white <= 255.
std::uint8_t LevelledAlpha(std::uint8_t alpha, std::int32_t black, std::int32_t white);

void ApplyLevels(ChannelPlane& matte, std::int32_t black, std::int32_t white, int threads = 0);

}  // namespace keyfade
