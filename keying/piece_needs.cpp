/*
 * Sorts a request by how much of the image a piece needs, testing the whole-image causes before
 * the halo.
 */
#include "keying/piece_needs.h"

namespace keyfade {

PieceNeeds NeedsOf(const KeyRequest& request) {
  PieceNeeds needs;
  needs.halo = HaloOf(request);
  if (NeedsWholeImage(request)) {
    needs.need = PieceNeed::kWholeImage;
  } else if (request.autoTolerance) {
    needs.need = PieceNeed::kWholeImage;
    // The halo set above still applies once the tolerance is chosen.
    needs.toleranceOnly = true;
  } else if (needs.halo > 0) {
    needs.need = PieceNeed::kHalo;
  }
  return needs;
}

}  // namespace keyfade
