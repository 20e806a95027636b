#pragma once
// The histogram that auto tolerance splits: the image's pixels counted by their first kept
// (keying/tolerance_thresholds.h) for the nearest of the request's keys, the highest alpha of
// the keys before invert and combine. 255 keeps every pixel, so every pixel has one.

#include <array>
#include <cstdint>

#include "keying/key_request.h"
#include "keying/pixel_image.h"

namespace keyfade {

// counts[t]: the pixels first kept at tolerance t, for t 1..255 (counts[0] is always 0).
using ToleranceHistogram = std::array<std::uint64_t, 256>;

// One pass over the image's colours: each key's distance once per pixel, solved for the
// threshold. For a request without a problem (its tolerance is not read).
ToleranceHistogram FirstKeptHistogram(const KeyRequest& request, const PixelImage& image,
                                      int threads = 0);

}  // namespace keyfade
