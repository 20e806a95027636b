#pragma once
// The tolerance that auto chooses: Otsu's split of the image's histogram of first-kept
// tolerances (keying/tolerance_histogram.h).

#include <cstdint>

#include "keying/key_request.h"
#include "keying/pixel_image.h"
#include "keying/tolerance_histogram.h"

namespace keyfade {

// The tolerance v in 1..254 that maximises Otsu's between-class variance of the pixels first
// kept at or below v against those above it; the lowest v wins a tie.
std::int32_t OtsuTolerance(const ToleranceHistogram& histogram);

// The image's histogram under the request's keys, and the tolerance auto chooses from it.
struct ToleranceChoice {
  ToleranceHistogram histogram{};
  std::int32_t tolerance = kToleranceDefault;
};
ToleranceChoice ChooseTolerance(const KeyRequest& request, const PixelImage& image,
                                int threads = 0);

// The request's tolerance, or with autoTolerance the one Otsu's split chooses for this image.
std::int32_t ToleranceInEffect(const KeyRequest& request, const PixelImage& image, int threads = 0);

}  // namespace keyfade
