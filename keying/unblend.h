#pragma once
// Unblend: takes the key colour out of a matte's soft edge. Each edge pixel's own foreground
// colour is estimated from the solid interior nearby; its opacity follows from where its colour
// lies between its key and that estimate, and its colour becomes the one that, blended over the
// key at that opacity, gives the pixel back.
//
// With radius R, for a pixel of colour I, key K and alpha A:
//   - the interior is the pixels whose alpha stays 255 under a choke by R (keying/disc_min_max.h);
//     the edge is the other pixels with A > 0; every other pixel is left alone;
//   - E is the mean colour (nearest, halves up) of the interior pixels in the (4R + 1)^2 square
//     around the pixel, inside the image; with none there the pixel is no soft edge of a
//     subject (screen noise far from one, say) and is left alone;
//   - a = (I - K).(E - K) / |E - K|^2 clamped to 0..1, and A1 = min(A, 255 a) to the nearest
//     byte, halves up (A1 = A where E = K, and where I lies off the line from K through E by
//     more than half its way along it and by more than 16 levels: no blend of the two, but a
//     colour of its own that the estimate does not describe, as in a thin stripe whose
//     interior mean mixes it with its neighbours);
//   - A1 0: alpha 0, colour kept. A1 255: the pixel is kept. Otherwise A' = min(A, max(A1, g)),
//     with g the smallest alpha (in 255ths, rounded up) at which I is K blended with a colour
//     inside the RGB cube (never above the matte's own A, so that a noisy screen pixel a step
//     beyond a key byte at 0 or 255 stays clear), and each channel
//     F = (K A' + (I - K) 255) / A', nearest, halves up, clamped.

#include <array>
#include <cstdint>
#include <memory>

#include "keying/channel_plane.h"
#include "keying/disc_min_max.h"
#include "keying/key_distance.h"
#include "keying/pixel_image.h"
#include "keying/request_keys.h"
#include "keying/unblend_row.h"

namespace keyfade {

// A key and what unblend works out once for it (keying/unblend_row.h).
struct UnblendKey {
  KeyColor key;
  UnblendRowKey row;
};
UnblendKey UnblendKeyOf(const KeyColor& key);

// Every integer step of one edge pixel, once its estimate is known: `colour` (I) becomes F and
// the returned alpha is A'. `estimate` is E, or null where no interior pixel is in reach. The
// steps are the row's (keying/unblend_row.h), on a row of this one pixel: they are written
// once, in that form and in its vector lanes.
std::uint8_t UnblendPixel(std::uint8_t colour[3], const UnblendKey& key, std::uint8_t alpha,
                          const std::int32_t* estimate);

// The buffers Unblend keeps between calls: they only grow, so that images of one size allocate
// only the first time, and they are had before the threads start.
struct UnblendScratch {
  UnblendScratch();
  ~UnblendScratch();
  UnblendScratch(UnblendScratch&&) noexcept;
  UnblendScratch& operator=(UnblendScratch&&) noexcept;
  struct Rows;
  std::unique_ptr<Rows> rows;
  DiscScratch disc;
};

// Rewrites the edge of `matte` (the image's size) and the colours of the image's edge pixels.
// Each pixel's key is KeyOfPixel's. `choked` is a scratch plane of the same size.
// `vectorised` allows the AVX2 forms where the processor has them; the bytes are the same.
void Unblend(const PixelImage& image, ChannelPlane& matte, ChannelPlane& choked,
             std::int32_t radius, const RequestKeys& keys, int threads = 0, bool vectorised = true);
void Unblend(const PixelImage& image, ChannelPlane& matte, ChannelPlane& choked,
             std::int32_t radius, const RequestKeys& keys, UnblendScratch& scratch, int threads = 0,
             bool vectorised = true);

}  // namespace keyfade
