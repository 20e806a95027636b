#include "keying/tolerance_histogram.h"

#include <omp.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "keying/alpha_from_distance.h"
#include "keying/avx2_kernel.h"
#include "keying/avx2_pixel_measures.h"
#include "keying/pixel_pieces.h"
#include "keying/portable_kernel.h"
#include "keying/request_keys.h"
#include "keying/work_pieces.h"

namespace keyfade {

std::array<float, 256> ThresholdDistances(bool curve) {
  std::array<float, 256> thresholds{};
  thresholds[255] = std::numeric_limits<float>::infinity();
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
    thresholds[static_cast<std::size_t>(t)] = std::bit_cast<float>(low);
  }
  return thresholds;
}

namespace {

// The smallest t in 1..255 whose threshold distance `d` does not exceed, by halving:
// `thresholds[0]` is below every distance and thresholds[255] above every one.
std::size_t FirstKept(const std::array<float, 256>& thresholds, float d) {
  std::size_t below = 0;  // thresholds[below] < d
  for (std::size_t step = 128; step > 0; step /= 2) {
    below += thresholds[below + step] < d ? step : 0;
  }
  return below + 1;
}

// FirstKept by table for most distances. Between 128 and 2^18, where every tolerance's
// threshold lies, distances that share their float's top 20 bits (a span of under 0.05 %)
// mostly share their first kept, which the table holds; 0 marks a span with a threshold
// inside it, left to the search. Below 128 every distance is kept at tolerance 1.
class FirstKeptTable {
 public:
  explicit FirstKeptTable(const std::array<float, 256>& thresholds)
      : thresholds_(thresholds), smallAreFirst_(thresholds[1] >= std::bit_cast<float>(kFrom)) {
    for (std::uint32_t span = 0; span < spans_.size(); ++span) {
      const std::uint32_t low = kFrom + (span << kShift);
      const std::size_t first = FirstKept(thresholds, std::bit_cast<float>(low));
      const std::size_t last =
          FirstKept(thresholds, std::bit_cast<float>(low + (1u << kShift) - 1));
      spans_[span] = static_cast<std::uint8_t>(first == last ? first : 0);
    }
  }
  // For d from 0 to infinity.
  std::size_t operator()(float d) const {
    const auto bits = std::bit_cast<std::uint32_t>(d);
    if (bits < kFrom && smallAreFirst_) return 1;
    if (bits >= kFrom && bits < kTo) {
      const std::uint8_t t = spans_[(bits - kFrom) >> kShift];
      if (t != 0) return t;
    }
    return FirstKept(thresholds_, d);
  }

 private:
  static constexpr std::uint32_t kFrom = 0x43000000u;  // 128.0f
  static constexpr std::uint32_t kTo = 0x48800000u;    // 262144.0f
  static constexpr int kShift = 12;
  const std::array<float, 256>& thresholds_;
  bool smallAreFirst_;
  std::array<std::uint8_t, ((kTo - kFrom) >> kShift)> spans_{};
};

// Counts rows of the image, `first` (r, g, b) giving a pixel's first kept, with one histogram
// per thread added up at the end.
template <typename First>
ToleranceHistogram CountRows(const PixelImage& image, int threads, First first) {
  ToleranceHistogram total{};
  const std::int64_t width = image.width, height = image.height;
  const PixelLayout& l = image.layout;
#pragma omp parallel num_threads(ThreadCount(threads, height))
  {
    // Neighbouring pixels mostly fall into one bin; four sets of counts, taken in turn, keep
    // each increment from waiting for the one before.
    std::array<ToleranceHistogram, 4> counts{};
#pragma omp for schedule(dynamic, 16)
    for (std::int64_t y = 0; y < height; ++y) {
      const std::uint8_t* p = image.pixels + y * image.stride;
      for (std::int64_t x = 0; x < width; ++x, p += l.bytesPerPixel) {
        ++counts[static_cast<std::size_t>(x & 3)][first(p[l.red], p[l.green], p[l.blue])];
      }
    }
#pragma omp critical
    for (const ToleranceHistogram& part : counts) {
      for (std::size_t t = 0; t < total.size(); ++t) total[t] += part[t];
    }
  }
  return total;
}

// RGB distances are whole numbers up to 3 * 255^2: a table of every one's first kept.
constexpr std::int32_t kLargestRgbDistance = 3 * 255 * 255;

// The hue measures, a piece of a row at a time: the colours split into planes, the scaled hue
// and saturation of the piece worked out with AVX2 (exactly as ScaledHsvOf gives them), and
// the scaled value, which depends on the largest byte alone, from a table.
ToleranceHistogram CountHsvPieces(KeyType type, const RequestKeys& keys,
                                  const std::array<float, 256>& thresholds, const PixelImage& image,
                                  int threads) {
  std::array<float, 256> scaledValue{};
  for (std::size_t c = 0; c < scaledValue.size(); ++c) {
    scaledValue[c] = ScaleHsv(0.0f, 0.0f, static_cast<float>(static_cast<double>(c) / 255.0)).value;
  }
  const bool hue = type != KeyType::SDifference;
  const bool saturation = type != KeyType::HDifference && type != KeyType::HDifferenceWrapped;
  const auto count = static_cast<std::size_t>(keys.count);
  const FirstKeptTable firstKept(thresholds);
  const std::int64_t width = image.width, height = image.height;
  const std::int64_t piecesPerRow = (width + kPieceLength - 1) / kPieceLength;
  const std::int64_t pieces = piecesPerRow * height;
  const int teams = ThreadCount(threads, pieces);
  constexpr auto kPiece = static_cast<std::size_t>(kPieceLength);
  // Had before the threads start, so that a failure is thrown to the caller.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(teams) * 3 * kPiece);
  std::vector<float> floats(static_cast<std::size_t>(teams) * 2 * kPiece);
  ToleranceHistogram total{};
#pragma omp parallel num_threads(teams)
  {
    const auto team = static_cast<std::size_t>(omp_get_thread_num());
    std::uint8_t* r = bytes.data() + team * 3 * kPiece;
    std::uint8_t* g = r + kPiece;
    std::uint8_t* b = g + kPiece;
    float* hues = floats.data() + team * 2 * kPiece;
    float* saturations = hues + kPiece;
    std::array<ToleranceHistogram, 4> counts{};  // in turn, as CountRows does
#pragma omp for schedule(dynamic)
    for (std::int64_t piece = 0; piece < pieces; ++piece) {
      const std::int64_t y = piece / piecesPerRow;
      const std::int64_t x = piece % piecesPerRow * kPieceLength;
      const auto n = static_cast<std::size_t>(std::min(kPieceLength, width - x));
      SplitColours(image.pixels + y * image.stride + x * image.layout.bytesPerPixel, image.layout,
                   r, g, b, n, true);
      if (hue) ScaledHuesAvx2(r, g, b, hues, n);
      if (saturation) ScaledSaturationsAvx2(r, g, b, saturations, n);
      for (std::size_t i = 0; i < n; ++i) {
        const ScaledHsv pixel{hue ? hues[i] : 0.0f, saturation ? saturations[i] : 0.0f,
                              scaledValue[std::max(std::max(r[i], g[i]), b[i])]};
        float nearest = std::numeric_limits<float>::infinity();
        for (std::size_t k = 0; k < count; ++k) {
          nearest = std::min(nearest, HsvDistance(type, keys.settings[k].keyHsv, pixel));
        }
        ++counts[i & 3][firstKept(nearest)];
      }
    }
#pragma omp critical
    for (const ToleranceHistogram& part : counts) {
      for (std::size_t t = 0; t < total.size(); ++t) total[t] += part[t];
    }
  }
  return total;
}

}  // namespace

ToleranceHistogram FirstKeptHistogram(const KeyRequest& request, const PixelImage& image,
                                      int threads) {
  if (image.width <= 0 || image.height <= 0) return {};
  std::array<float, 256> thresholds = ThresholdDistances(request.curve);
  thresholds[0] = -std::numeric_limits<float>::infinity();
  const RequestKeys keys = RequestKeysOf(request, kToleranceDefault);
  const auto count = static_cast<std::size_t>(keys.count);

  if (request.type == KeyType::RgbDifference) {
    std::vector<std::uint8_t> firstOf(static_cast<std::size_t>(kLargestRgbDistance) + 1);
    std::size_t t = 1;
    for (std::size_t d = 0; d < firstOf.size(); ++d) {
      while (thresholds[t] < static_cast<float>(d)) ++t;
      firstOf[d] = static_cast<std::uint8_t>(t);
    }
    return CountRows(image, threads, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      std::int32_t nearest = kLargestRgbDistance;
      for (std::size_t k = 0; k < count; ++k) {
        const KeyColor& key = keys.settings[k].key;
        const std::int32_t dr = key.red - r, dg = key.green - g, db = key.blue - b;
        nearest = std::min(nearest, (dr * dr + dg * dg) + db * db);
      }
      return firstOf[static_cast<std::size_t>(nearest)];
    });
  }
  if (Avx2Available() && request.type != KeyType::VDifference) {
    return CountHsvPieces(request.type, keys, thresholds, image, threads);
  }
  const FirstKeptTable firstKept(thresholds);
  return CountRows(image, threads, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    float nearest = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < count; ++k) {
      nearest = std::min(nearest, KernelDistance(keys.settings[k], r, g, b));
    }
    return firstKept(nearest);
  });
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
