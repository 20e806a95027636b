/*
 * Builds two histograms from one wrapped block and lets ScreenGapTolerance weigh them against each
 * other; only the first is handed back.
 */
#include "gimp/tolerance_hint.h"

#include "keying/auto_tolerance.h"
#include "keying/tolerance_histogram.h"

namespace keyfade::gimp {

// The engine's histogram and choice, so that every front end chooses alike.
std::optional<ToleranceHint> HintFor(const KeyRequest& request, const std::uint8_t* rgba,
                                     std::int32_t columns, std::int32_t rows, std::ptrdiff_t stride,
                                     int threads) {
  if (columns <= 0 || rows <= 0) return std::nullopt;
  // PixelImage takes a pointer to writable bytes, hence the cast.
  const PixelImage image{const_cast<std::uint8_t*>(rgba), columns, rows, stride, kRgbaLayout};
  ToleranceHint hint;
  hint.counts = FirstKeptHistogram(request, image, threads);
  // Needs counts filled first.
  hint.chosen = ScreenGapTolerance(hint.counts, BorderFirstKeptHistogram(request, image));
  return hint;
}

}  // namespace keyfade::gimp
