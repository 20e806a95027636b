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
// pixel's plate is within kRayCosine of the pixel's own are its ray's. Only a pixel far enough
// from the plate counts: the plate's error (the matte's allowance) moves the pixel's direction
// and a sample's, and both together must fit in the ray. The farthest of them (the first in
// row order on a tie) gives the pixel's alpha on the ray, taken in the pixel's own larger
// non-screen channel (which of the two is larger may differ between the pixel, the plate and
// the sample: fur over a sky blue, whose green is high), but no more transparent than where the
// ray leaves the RGB cube, inside which the subject's colour lies; the warmth w is the one at
// which the matte gives that alpha (the sample's own warmth where the three share their larger
// channel). With m the mean:
//   - a pixel with screen excess is soft, and so may be the samples on its ray: w only bounds
//     its subject's warmth from below, and it takes the larger of w and m where the three share
//     their larger channel (m is in the samples' terms), else w;
//   - a sample within kRaySoftReach of a pixel of clear screen may be a soft edge itself, of
//     the solid colour farther out on its ray: it takes w;
//   - a sample farther in is most often solid, though a subject's own texture may hold a more
//     saturated shade on its ray (fur lit unevenly): it takes the smaller of w and m.
// Where no sample lies on the ray, the mean stays. Each step is double precision in a fixed
// order, the same for any thread count.

#include <cstdint>

#include "keying/pixel_image.h"
#include "keying/screen_matte.h"

namespace keyfade {

// cos 3 degrees, the widest angle between two directions from the plate that count as one ray:
// a subject's own shade of one colour varies that much.
inline constexpr double kRayCosine = 0.9986295347545738;
// How near (in x and in y) clear screen a sample may be a soft edge.
inline constexpr std::int32_t kRaySoftReach = 2;

// Row y of `warmth` (the means) in place, the samples read from the image's colours. p[0..2]
// are the plate's red, green and blue along row y, nearClear the row of the core's
// clear-screen reach (keying/screen_core.h). Clear screen is a pixel whose colour difference
// alone keys it to kCoreClear or below, against the pixel's own plate.
void RayWarmthRow(const PixelImage& image, const ScreenMatteSettings& settings, std::int32_t y,
                  const float* const p[3], const std::uint8_t* nearClear, std::uint8_t* warmth);

}  // namespace keyfade
