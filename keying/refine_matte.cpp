/*
 * Takes a combined matte through its optional steps, leaving the result in the caller's `matte`.
 * Grow and choke read `matte` and write `spare`, so each is followed by a swap before the next
 * step reads `matte`.
 */
#include "keying/refine_matte.h"

#include <utility>

#include "keying/box_feather.h"
#include "keying/disc_min_max.h"
#include "keying/matte_levels.h"
#include "keying/request_keys.h"
#include "keying/unblend.h"

namespace keyfade {

ChannelPlane& MatteScratch::Sized(ChannelPlane& plane, std::uint32_t columns, std::uint32_t rows) {
  // The data test also replaces a plane whose size matches but which has no memory.
  if (plane.columns() != columns || plane.rows() != rows || plane.data() == nullptr) {
    plane = ChannelPlane(columns, rows);
  }
  return plane;
}

void RefineMatte(const KeyRequest& request, std::int32_t tolerance, const PixelImage& image,
                 ChannelPlane& matte, MatteScratch& scratch, int threads) {
  ChannelPlane& spare = MatteScratch::Sized(scratch.spare, matte.columns(), matte.rows());
  if (request.unblend > 0) {
    Unblend(image, matte, spare, request.unblend, RequestKeysOf(request, tolerance),
            scratch.unblend, threads);
  }
  if (request.levelsBlack != 0 || request.levelsWhite != 255) {
    ApplyLevels(matte, request.levelsBlack, request.levelsWhite, threads);
  }
  if (request.grow > 0) {
    DiscMaxReusing(matte, spare, request.grow, scratch.disc, threads);
    // The old matte becomes the spare plane, which choke may then overwrite.
    std::swap(matte, spare);
  }
  if (request.choke > 0) {
    DiscMinReusing(matte, spare, request.choke, scratch.disc, threads);
    std::swap(matte, spare);
  }
  Feather(matte, request.feather, scratch.feather, threads);
}

}  // namespace keyfade
