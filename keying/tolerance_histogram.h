#pragma once
// A tolerance that finds itself. A pixel's "first kept" is the smallest tolerance 1..255 at
// which its alpha from the keys (the highest of them, before invert and combine) is above 0;
// 255 keeps every pixel, so it always exists. The histogram counts pixels by first kept, and
// Otsu's split of it chooses a tolerance.

#include <array>
#include <cstdint>

#include "keying/key_pixels.h"
#include "keying/key_request.h"

namespace keyfade {

// counts[t]: the pixels first kept at tolerance t, for t 1..255 (counts[0] is always 0).
using ToleranceHistogram = std::array<std::uint64_t, 256>;

// thresholds[t] is the largest distance whose alpha is above 0 at tolerance t, with the curve
// or without; it grows with t, and thresholds[255] is infinite. A pixel's first kept for one key is
// the smallest t whose entry its distance does not exceed.
std::array<float, 256> ThresholdDistances(bool curve);

// One pass over the image's colours: each key's distance once per pixel, solved for the
// threshold. For a request without a problem (its tolerance is not read).
ToleranceHistogram FirstKeptHistogram(const KeyRequest& request, const PixelImage& image,
                                      int threads = 0);

// The tolerance v in 1..254 that maximises Otsu's between-class variance of the pixels first
// kept at or below v against those above it; the lowest v wins a tie.
std::int32_t OtsuTolerance(const ToleranceHistogram& histogram);

// The request's tolerance, or with autoTolerance the one Otsu's split chooses for this image.
std::int32_t ToleranceInEffect(const KeyRequest& request, const PixelImage& image, int threads = 0);

}  // namespace keyfade
