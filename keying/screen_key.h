#pragma once
// The screen key: one request that keys a photographed screen away. Its steps:
//   1. the screen colour: the request's key, or with none ScreenColourOf the image;
//   2. the screen plate behind every pixel (keying/screen_plate.h);
//   3. the matte against the plate (keying/screen_matte.h), again knowing the warmth of the
//      subject near each pixel (keying/screen_warmth.h), then its core (keying/screen_core.h):
//      a pixel of the screen's hue only where flat solid pixels of that hue are near, and then
//      to 255, so that smoke and shadows keep their alpha; and the rims of a subject of the
//      screen's hue lifted to its solid pixels' excess;
//   4. each kept pixel unmixed from the plate (keying/unmix.h), then its spill limited
//      (keying/spill.h) unless the core holds it for the subject's own colour;
//   5. combine with the image's own alpha, then levels, grow, choke and feather as for any key.
// The screen is always what is removed, so invert plays no part. The plate needs the whole
// image: a tile of it keys differently.

#include <cstdint>
#include <memory>

#include "keying/channel_plane.h"
#include "keying/key_pixels.h"
#include "keying/key_request.h"
#include "keying/refine_matte.h"
#include "keying/row_runner.h"

namespace keyfade {

// What the screen key keeps between calls, so that frames of one size allocate only once.
struct ScreenScratch {
  ScreenScratch();
  ~ScreenScratch();
  ScreenScratch(ScreenScratch&&) noexcept;
  ScreenScratch& operator=(ScreenScratch&&) noexcept;
  struct State;
  std::unique_ptr<State> state;
};

// The screen colour a screen request keys against: its key, or the one found from the image.
KeyColor ScreenColourFor(const KeyRequest& request, const PixelImage& image);

// Keys `image` for a screen request without a problem, the alpha into `target` as
// PixelKeyer::KeyInto does; the colours of kept pixels are rewritten in the image.
void KeyScreen(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
               ScreenScratch& screen, MatteScratch& matte, int threads, bool vectorised);
// The same with its passes over rows on `runner`'s threads (`threads` of them, 0 or below one
// a core), with the same bytes.
void KeyScreen(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
               ScreenScratch& screen, MatteScratch& matte, int threads, bool vectorised,
               const RowRunner& runner);

}  // namespace keyfade
