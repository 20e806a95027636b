#pragma once
// The warmth of the subject behind a soft edge, read along the pixel's own ray. A pixel
// I = a F + (1 - a) P over the plate P lies on the ray from P through F, and so does every
// pixel of the same subject colour at any alpha: the farther from P, the more solid. So the
// best sample of F near a pixel is the farthest sample on its ray, not the mean of every
// sample near it, which mixes in the samples' own soft edges (too little warmth: too opaque)
// and the subject's other colours (hair of several shades, text of several colours).
//
// For a pixel of mean warmth above 0 within kCoreReach of clear screen (where soft edges lie),
// the samples of keying/screen_warmth.h within kWarmthReach in x and y whose direction from the
// pixel's plate is within kRayCosine of the pixel's own are its ray's; the warmth becomes that
// of the farthest of them (the first in row order on a tie). Where none lies on the ray, the
// mean stays. Each step is double precision in a fixed order, the same for any thread count.

#include <cstdint>

#include "keying/pixel_image.h"
#include "keying/screen_colour.h"

namespace keyfade {

// cos of the widest angle between two directions from the plate that count as one ray (about
// 5.7 degrees): a subject's own shades vary that much, and a pixel's rounding far less.
inline constexpr double kRayCosine = 0.995;

// Row y of `warmth` (the means) in place, the samples read from the image's colours. p[0..2]
// are the plate's red, green and blue along row y, nearClear the row of the core's
// clear-screen reach (keying/screen_core.h).
void RayWarmthRow(const PixelImage& image, const ScreenChannels& channels, std::int32_t y,
                  const float* const p[3], float allowance, const std::uint8_t* nearClear,
                  std::uint8_t* warmth);

}  // namespace keyfade
