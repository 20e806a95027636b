#pragma once
// The steps after combine, in their order: unblend, levels, grow, choke, feather. They look at
// neighbours, so they run on a whole matte, which the interleaved entry
// (keying/key_pixels.h) keys first.

#include <cstdint>

#include "keying/box_feather.h"
#include "keying/channel_plane.h"
#include "keying/disc_min_max.h"
#include "keying/key_request.h"
#include "keying/pixel_image.h"
#include "keying/unblend.h"

namespace keyfade {

// Planes kept between calls, so that frames of one size allocate once.
struct MatteScratch {
  ChannelPlane matte;
  ChannelPlane spare;
  // Each step's own buffers.
  UnblendScratch unblend;
  DiscScratch disc;
  FeatherScratch feather;
  // A plane of columns x rows in `plane`, allocated again only when its size changes.
  static ChannelPlane& Sized(ChannelPlane& plane, std::uint32_t columns, std::uint32_t rows);
};

// `matte` holds the image's combined alpha, rows of the image's width; `tolerance` is the one in
// effect (the request's, or the one chosen for it). Unblend rewrites edge colours in `image`.
// `scratch.matte` is not used; `scratch.spare` is the steps' second plane.
void RefineMatte(const KeyRequest& request, std::int32_t tolerance, const PixelImage& image,
                 ChannelPlane& matte, MatteScratch& scratch, int threads = 0);

}  // namespace keyfade
