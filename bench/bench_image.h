#pragma once
// A generated photo-like test image: smooth colour fields with fine noise and a flat-ish
// backdrop that a key colour can pick, so that distances spread over every band and the
// branches of no kernel get lucky. Nothing is read from disk.

#include <cstdint>

#include "keying/channel_plane.h"
#include "keying/key_distance.h"

namespace keyfade::bench {

struct BenchImage {
  ChannelPlane r, g, b, a;
  std::int32_t maxX = -1, maxY = -1;
};

// About `megapixels` million pixels at 3:2.
BenchImage MakeBenchImage(int megapixels);

// A colour of the backdrop, as a user would pick it.
KeyColor BackdropKey();

}  // namespace keyfade::bench
