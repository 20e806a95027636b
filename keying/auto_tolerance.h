#pragma once
// The tolerance that auto chooses: the gap between the screen and the subject in the image's
// histogram of first-kept tolerances (keying/tolerance_histogram.h). The image's border is
// taken to hold the screen, so the border's own first kept values tell how far the screen
// reaches; the subject and its soft edges lie above that, and the choice splits them.

#include <cstdint>

#include "keying/key_request.h"
#include "keying/pixel_image.h"
#include "keying/tolerance_histogram.h"

namespace keyfade {

// The tolerance v in 1..254 that maximises Otsu's between-class variance of the pixels first
// kept at or below v against those above it; the lowest v wins a tie. What auto chooses when the
// border is empty.
std::int32_t OtsuTolerance(const ToleranceHistogram& histogram);

// The first-kept histogram of the image's outermost pixels alone (its first and last rows and
// columns, each pixel once).
ToleranceHistogram BorderFirstKeptHistogram(const KeyRequest& request, const PixelImage& image);

// How far the screen reaches: the highest first kept of the cluster that holds the border's
// median, which ends where the next four tolerances together hold fewer than 1 in 1000 of the
// border's pixels. So a subject that touches the border on less than half of it, and noise of
// a few pixels, do not stretch it. 0 for an empty border.
std::int32_t ScreenReach(const ToleranceHistogram& border);

// The tolerance chosen from the image's histogram and its border's. The screen's own pixels
// (first kept up to ScreenReach) take no part: the tolerance v that maximises Otsu's
// between-class variance of the rest, those first kept at or below v against those above it,
// parts the soft edges from the subject (a tie goes to the highest v). The choice is then the
// top of the gap below the subject: one below the first tolerance above v that holds at least
// 1 in 20 of the pixels above v, or v itself when none does. With one tolerance beyond the
// screen, the one below it; with nothing beyond the screen, 254. Otsu's split of the whole
// histogram when the border is empty.
std::int32_t ScreenGapTolerance(const ToleranceHistogram& image, const ToleranceHistogram& border);

// What auto chooses for an image from the image's whole histogram (which a caller may have
// summed from pieces of it): ScreenGapTolerance of it and the image's border's.
std::int32_t ChosenTolerance(const ToleranceHistogram& histogram, const KeyRequest& request,
                             const PixelImage& image);

// The image's histogram under the request's keys, and the tolerance auto chooses from it.
struct ToleranceChoice {
  ToleranceHistogram histogram{};
  std::int32_t tolerance = kToleranceDefault;
};
ToleranceChoice ChooseTolerance(const KeyRequest& request, const PixelImage& image,
                                int threads = 0);

// The request's tolerance, or with autoTolerance ScreenGapTolerance of the image's histogram
// and its border's.
std::int32_t ToleranceInEffect(const KeyRequest& request, const PixelImage& image, int threads = 0);

}  // namespace keyfade
