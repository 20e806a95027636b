#include "keying/tolerance_histogram.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "keying/avx2_kernel.h"
#include "keying/avx2_pixel_measures.h"
#include "keying/piece_loop.h"
#include "keying/pixel_pieces.h"
#include "keying/portable_kernel.h"
#include "keying/request_keys.h"
#include "keying/tolerance_thresholds.h"
#include "keying/work_pieces.h"

namespace keyfade {

namespace {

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
  const PieceGrid grid(image.width, image.height);
  const auto teams = static_cast<std::size_t>(ThreadCount(threads, grid.count()));
  constexpr auto kPiece = static_cast<std::size_t>(kPieceLength);
  // Had before the threads start, so that a failure is thrown to the caller.
  std::vector<std::uint8_t> bytes(teams * 3 * kPiece);
  std::vector<float> floats(teams * 2 * kPiece);
  // Neighbouring pixels mostly fall into one bin; four sets of counts a thread, taken in turn,
  // keep each increment from waiting for the one before.
  std::vector<std::array<ToleranceHistogram, 4>> counts(teams);
  ForEachPiece(grid, static_cast<int>(teams), [&](std::size_t team, const Piece& piece) {
    std::uint8_t* r = bytes.data() + team * 3 * kPiece;
    std::uint8_t* g = r + kPiece;
    std::uint8_t* b = g + kPiece;
    float* hues = floats.data() + team * 2 * kPiece;
    float* saturations = hues + kPiece;
    std::array<ToleranceHistogram, 4>& mine = counts[team];
    const std::size_t n = piece.count;
    SplitColours(image.pixels + piece.y * image.stride + piece.x * image.layout.bytesPerPixel,
                 image.layout, r, g, b, n, true);
    if (hue) ScaledHuesAvx2(r, g, b, hues, n);
    if (saturation) ScaledSaturationsAvx2(r, g, b, saturations, n);
    for (std::size_t i = 0; i < n; ++i) {
      const ScaledHsv pixel{hue ? hues[i] : 0.0f, saturation ? saturations[i] : 0.0f,
                            scaledValue[std::max(std::max(r[i], g[i]), b[i])]};
      float nearest = std::numeric_limits<float>::infinity();
      for (std::size_t k = 0; k < count; ++k) {
        nearest = std::min(nearest, HsvDistance(type, keys.settings[k].keyHsv, pixel));
      }
      ++mine[i & 3][firstKept(nearest)];
    }
  });
  ToleranceHistogram total{};
  for (const auto& team : counts) {
    for (const ToleranceHistogram& part : team) {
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

}  // namespace keyfade
