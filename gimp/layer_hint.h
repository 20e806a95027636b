#pragma once
// The tolerance hint of the dialog (Auto's choice and the strip above the tolerance slider)
// over the pixels that a script's tolerance 0 counts, so that both choose alike: the layer,
// or the bounds of its selected part, with the rows and columns around them that the
// request's neighbour steps read, as OK keys them.

#include <libgimp/gimp.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "gimp/drawable_pixels.h"
#include "keying/auto_tolerance.h"
#include "keying/image_keyer.h"
#include "keying/key_request.h"

namespace keyfade::gimp {

// The area of `drawable` that OK keys in one piece when it chooses the tolerance: the bounds
// of its selected part widened by `halo` within the layer. Empty when nothing is selected.
Area CountedArea(gint32 drawable, std::int32_t halo);

class LayerHint {
 public:
  // The hint for `request` (without a problem) on `drawable`, with `threads` threads. The
  // pixels are read once for an area and kept; the counts are worked out again only when
  // the keys, the key type, the curve or the area change, so that the tolerance slider
  // costs nothing here. None when the pixels do not fit in memory, or there are none.
  const std::optional<ToleranceChoice>& For(gint32 drawable, const KeyRequest& request,
                                            int threads);

 private:
  Area area_;
  std::vector<std::uint8_t> pixels_;
  bool known_ = false;
  KeyRequest counted_;  // the request the hint was worked out for
  std::optional<ToleranceChoice> hint_;
  // Counts on threads that sleep between counts, as the preview keys.
  ImageKeyer keyer_{KeyThreads::kSleeping};
};

}  // namespace keyfade::gimp
