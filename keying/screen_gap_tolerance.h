#pragma once
// The tolerance that --tolerance auto chooses: the gap between the screen and the subject in
// the first-kept histogram. The image's border is taken to hold the screen, so the border's
// own first kept values tell how far the screen reaches; the subject and its soft edges lie
// above that, and the choice splits them.

#include <cstdint>

#include "keying/key_pixels.h"
#include "keying/key_request.h"
#include "keying/tolerance_histogram.h"

namespace keyfade {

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
// so that it falls between the soft edges and the subject rather than inside the screen. A tie
// goes to the highest v (the top of an empty stretch, which removes the most screen and leaves
// the subject whole); with one tolerance beyond the screen, the one below it; with nothing
// beyond the screen, 254. Otsu's split of the whole histogram when the border is empty.
std::int32_t ScreenGapTolerance(const ToleranceHistogram& image, const ToleranceHistogram& border);

// The tolerance auto chooses for this image: ScreenGapTolerance of its two histograms.
std::int32_t AutoTolerance(const KeyRequest& request, const PixelImage& image, int threads = 0);

}  // namespace keyfade
