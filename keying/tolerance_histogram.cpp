#include "keying/tolerance_histogram.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "keying/alpha_from_distance.h"
#include "keying/portable_kernel.h"
#include "keying/request_keys.h"
#include "keying/work_pieces.h"

namespace keyfade {

std::array<float, 256> LargestKeptDistances(bool curve) {
  std::array<float, 256> kept{};
  kept[255] = std::numeric_limits<float>::infinity();
  // Non-negative floats order as their bit patterns do, and keeping falls with the distance:
  // search the patterns of 0 .. infinity for the last one still kept.
  for (std::int32_t t = kToleranceMin; t < 255; ++t) {
    const std::int32_t factor = ToleranceFactor(t);
    std::uint32_t low = 0;  // distance 0 is kept at every tolerance
    std::uint32_t high = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    while (high - low > 1) {
      const std::uint32_t middle = low + (high - low) / 2;
      if (AlphaFromDistance(std::bit_cast<float>(middle), factor, curve) > 0) {
        low = middle;
      } else {
        high = middle;
      }
    }
    kept[static_cast<std::size_t>(t)] = std::bit_cast<float>(low);
  }
  return kept;
}

ToleranceHistogram FirstKeptHistogram(const KeyRequest& request, const PixelImage& image,
                                      int threads) {
  ToleranceHistogram total{};
  const std::int64_t width = image.width, height = image.height;
  if (width <= 0 || height <= 0) return total;
  const std::array<float, 256> kept = LargestKeptDistances(request.curve);
  const RequestKeys keys = KeysOf(request, kToleranceDefault);
  const PixelLayout& l = image.layout;
  const float* first = kept.data() + kToleranceMin;
  const float* end = kept.data() + 256;
  std::vector<ToleranceHistogram> parts(static_cast<std::size_t>(ThreadCount(threads, height)));
#pragma omp parallel num_threads(static_cast <int>(parts.size()))
  {
    ToleranceHistogram counts{};
#pragma omp for schedule(dynamic, 16)
    for (std::int64_t y = 0; y < height; ++y) {
      const std::uint8_t* p = image.pixels + y * image.stride;
      for (std::int64_t x = 0; x < width; ++x, p += l.bytesPerPixel) {
        float nearest = std::numeric_limits<float>::infinity();
        for (std::int32_t k = 0; k < keys.count; ++k) {
          nearest = std::min(nearest, KernelDistance(keys.settings[static_cast<std::size_t>(k)],
                                                     p[l.red], p[l.green], p[l.blue]));
        }
        ++counts[static_cast<std::size_t>(std::lower_bound(first, end, nearest) - kept.data())];
      }
    }
#pragma omp critical
    for (std::size_t t = 0; t < total.size(); ++t) total[t] += counts[t];
  }
  return total;
}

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

std::int32_t ToleranceInEffect(const KeyRequest& request, const PixelImage& image, int threads) {
  if (!request.autoTolerance) return request.tolerance;
  return OtsuTolerance(FirstKeptHistogram(request, image, threads));
}

}  // namespace keyfade
