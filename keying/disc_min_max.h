#pragma once
// Grow and choke: every alpha becomes the largest (DiscMax) or the smallest (DiscMin) alpha of
// the pixels (x + dx, y + dy) with dx^2 + dy^2 <= radius^2 that lie inside the image. Each
// row offset dy is a running maximum or minimum along the rows, of half-width
// floor(sqrt(radius^2 - dy^2)); a source row's extremes at every half-width the disc needs are
// built one from another, each a single pass of the row whatever its width.

#include <cstdint>

#include "keying/channel_plane.h"

namespace keyfade {

// `in` and `out` are distinct planes of one size; radius 0 copies.
void DiscMax(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius, int threads = 0);
void DiscMin(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius, int threads = 0);

// floor(sqrt(radius^2 - dy^2)) for |dy| <= radius, exactly.
std::int32_t DiscHalfWidth(std::int32_t radius, std::int32_t dy);

}  // namespace keyfade
