#pragma once
// Grow and choke: every alpha becomes the largest (DiscMax) or the smallest (DiscMin) alpha of
// the pixels (x + dx, y + dy) with dx^2 + dy^2 <= radius^2 that lie inside the image. Each
// row offset dy is a running maximum or minimum along the rows, of half-width
// floor(sqrt(radius^2 - dy^2)); a source row's extremes at every half-width the disc needs are
// built one from another, each a single pass of the row whatever its width.

#include <cstdint>
#include <vector>

#include "keying/channel_plane.h"
#include "keying/row_runner.h"

namespace keyfade {

// The buffers DiscMax and DiscMin keep between calls. They only grow, so that mattes of one
// size allocate only the first time; they are had before the threads start, so that a
// shortage is thrown to the caller.
struct DiscScratch {
  struct Step {
    std::int64_t shift;  // s; 0 for the three-neighbour step, -1 for e_0 itself
    bool needed;         // whether the disc's rows at this half-width take the result
    std::int64_t halfWidth;
  };
  // Two rows padded by the radius on both sides, and the output rows still being gathered.
  struct Rows {
    std::vector<std::uint8_t> current, next, gathered;
  };
  std::vector<std::int64_t> halfWidth, wanted;
  std::vector<Step> steps;
  std::vector<Rows> rows;  // one per thread
};

// `in` and `out` are distinct planes of one size; radius 0 copies.
void DiscMax(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius, int threads = 0);
void DiscMin(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius, int threads = 0);
// The same, with the buffers kept in `scratch` between calls, on `runner`'s threads.
void DiscMaxReusing(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius,
                    DiscScratch& scratch, int threads = 0, const RowRunner& runner = RowRunner());
void DiscMinReusing(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius,
                    DiscScratch& scratch, int threads = 0, const RowRunner& runner = RowRunner());

// floor(sqrt(radius^2 - dy^2)) for |dy| <= radius, exactly.
std::int32_t DiscHalfWidth(std::int32_t radius, std::int32_t dy);

}  // namespace keyfade
