#pragma once
// What a piece of an image (a band, a tile, a block) needs so that keying it alone gives the
// bytes that keying the whole image gives there.

#include <cstdint>

#include "keying/key_request.h"

namespace keyfade {

enum class PieceNeed {
  kEachPixel,   // every pixel's result follows from its own bytes
  kHalo,        // from the pixels within `halo` of it (the steps that look at neighbours)
  kWholeImage,  // from the whole image (the screen key's plate, a tolerance chosen from it)
};

struct PieceNeeds {
  PieceNeed need = PieceNeed::kEachPixel;
  // How far a pixel's result looks, once the tolerance is known.
  std::int32_t halo = 0;
  // kWholeImage for the tolerance alone (auto): the whole image's histogram is the sum of its
  // pieces' histograms, and once the tolerance is chosen from it a piece needs only `halo`.
  bool toleranceOnly = false;
};

// For a request without a problem.
PieceNeeds NeedsOf(const KeyRequest& request);

}  // namespace keyfade
