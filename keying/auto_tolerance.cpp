#include "keying/auto_tolerance.h"

#include <cstddef>

namespace keyfade {

std::int32_t OtsuTolerance(const ToleranceHistogram& histogram) {
  double pixels = 0, weighted = 0;
  for (std::size_t t = 1; t < histogram.size(); ++t) {
    pixels += static_cast<double>(histogram[t]);
    weighted += static_cast<double>(histogram[t]) * static_cast<double>(t);
  }
  std::int32_t best = kToleranceMin;
  double bestVariance = -1;
  double below = 0, belowWeighted = 0;
  for (std::int32_t v = kToleranceMin; v <= 254; ++v) {
    below += static_cast<double>(histogram[static_cast<std::size_t>(v)]);
    belowWeighted += static_cast<double>(histogram[static_cast<std::size_t>(v)]) * v;
    const double above = pixels - below;
    double variance = 0;
    if (below > 0 && above > 0) {
      const double gap = belowWeighted / below - (weighted - belowWeighted) / above;
      variance = below * above * (gap * gap);
    }
    if (variance > bestVariance) {
      bestVariance = variance;
      best = v;
    }
  }
  return best;
}

ToleranceChoice ChooseTolerance(const KeyRequest& request, const PixelImage& image, int threads) {
  ToleranceChoice choice;
  choice.histogram = FirstKeptHistogram(request, image, threads);
  choice.tolerance = OtsuTolerance(choice.histogram);
  return choice;
}

std::int32_t ToleranceInEffect(const KeyRequest& request, const PixelImage& image, int threads) {
  if (!request.autoTolerance) return request.tolerance;
  return ChooseTolerance(request, image, threads).tolerance;
}

}  // namespace keyfade
