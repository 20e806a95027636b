#include "keying/unblend.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <vector>

#include "keying/disc_min_max.h"
#include "keying/work_pieces.h"

namespace keyfade {
namespace {

// floor(n / d) from a reciprocal of d, exact for d < 2^20 and |n / d| < 2^19: (n + 1/2) / d
// lies at least 1 / (2d) > 2^-21 from every integer, and the rounded reciprocal, the product
// and the shift that makes the value positive (so that truncation is the floor) together err
// by less than 2^-31. A multiply is much quicker than an integer division.
std::int64_t FloorByReciprocal(std::int64_t n, double reciprocal) {
  constexpr std::int64_t kShift = std::int64_t{1} << 20;
  return static_cast<std::int64_t>((static_cast<double>(n) + 0.5) * reciprocal +
                                   static_cast<double>(kShift)) -
         kShift;
}

// 1 / (2 a) for the alphas a 1..255 that the colour step divides by.
const std::array<double, 256>& HalfReciprocals() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (std::size_t a = 1; a < t.size(); ++a) t[a] = 1.0 / (2.0 * static_cast<double>(a));
    return t;
  }();
  return table;
}

// A1: the opacity that the pixel's colour shows between its key and the estimate.
std::int32_t OpacityFromColour(const std::uint8_t colour[3], const std::int32_t key[3],
                               std::int32_t alpha, const std::int32_t* estimate) {
  if (estimate == nullptr) return alpha;
  std::int64_t dot = 0, square = 0;
  for (int c = 0; c < 3; ++c) {
    const std::int64_t toEstimate = estimate[c] - key[c];
    dot += (colour[c] - key[c]) * toEstimate;
    square += toEstimate * toEstimate;
  }
  if (square == 0) return alpha;
  if (dot <= 0) return 0;
  if (dot >= square) return alpha;
  const auto fromColour = static_cast<std::int32_t>(
      FloorByReciprocal(510 * dot + square, 1.0 / static_cast<double>(2 * square)));
  return std::min(alpha, fromColour);
}

// Rows of the (4R + 1)^2 squares' interior counts and colour sums, column by column: what the
// window of rows y - 2R .. y + 2R holds in each column.
// Beside them, for the row at hand, each one's total over the columns before x (x 0..width).
struct ColumnSums {
  std::vector<std::uint32_t> count, red, green, blue;
  std::vector<std::uint32_t> countBefore, redBefore, greenBefore, blueBefore;
  explicit ColumnSums(std::size_t width)
      : count(width),
        red(width),
        green(width),
        blue(width),
        countBefore(width + 1),
        redBefore(width + 1),
        greenBefore(width + 1),
        blueBefore(width + 1) {}
};

}  // namespace

UnblendKey UnblendKeyOf(const KeyColor& key) {
  UnblendKey u;
  u.key = key;
  const std::int32_t k[3] = {key.red, key.green, key.blue};
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::int32_t i = 0; i < 256; ++i) {
      std::int32_t least = 0;
      if (i > k[c]) least = (255 * (i - k[c]) + (255 - k[c]) - 1) / (255 - k[c]);
      if (i < k[c]) least = (255 * (k[c] - i) + k[c] - 1) / k[c];
      u.least[c][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(least);
    }
  }
  return u;
}

std::uint8_t UnblendPixel(std::uint8_t colour[3], const UnblendKey& unblendKey, std::uint8_t alpha,
                          const std::int32_t* estimate) {
  const KeyColor& k = unblendKey.key;
  const std::int32_t key[3] = {k.red, k.green, k.blue};
  const std::int32_t opacity = OpacityFromColour(colour, key, alpha, estimate);
  if (opacity == 0 || opacity == 255) return static_cast<std::uint8_t>(opacity);
  std::int32_t blended = opacity;
  for (std::size_t c = 0; c < 3; ++c) {
    blended = std::max<std::int32_t>(blended, unblendKey.least[c][colour[c]]);
  }
  const double reciprocal = HalfReciprocals()[static_cast<std::size_t>(blended)];
  for (int c = 0; c < 3; ++c) {
    const std::int64_t numerator = key[c] * blended + (colour[c] - key[c]) * 255;
    const std::int64_t f = FloorByReciprocal(2 * numerator + blended, reciprocal);
    colour[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(f, 0, 255));
  }
  return static_cast<std::uint8_t>(blended);
}

void Unblend(const PixelImage& image, ChannelPlane& matte, ChannelPlane& choked,
             std::int32_t radius, const RequestKeys& keys, int threads) {
  const std::int64_t width = image.width, height = image.height;
  if (radius <= 0 || width <= 0 || height <= 0) return;
  DiscMin(matte, choked, radius, threads);
  std::array<UnblendKey, kMaxKeys> unblendKeys;
  for (std::int32_t k = 0; k < keys.count; ++k) {
    unblendKeys[static_cast<std::size_t>(k)] =
        UnblendKeyOf(keys.settings[static_cast<std::size_t>(k)].key);
  }
  const PixelLayout& l = image.layout;
  const std::int64_t reach = 2 * std::int64_t{radius};
  auto pixelAt = [&](std::int64_t x, std::int64_t y) {
    return image.pixels + y * image.stride + x * l.bytesPerPixel;
  };
  const std::uint8_t* interior = choked.data();
  std::uint8_t* alpha = matte.data();

  // Bands of rows, each with sums of its own; a band of at least the square's height keeps the
  // cost of starting them small.
  const int teams = ThreadCount(threads, height);
  const std::int64_t band =
      std::max<std::int64_t>(2 * reach + 1, (height + 4 * teams - 1) / (4 * teams));
  const std::int64_t bands = (height + band - 1) / band;
  // Had before the threads start, so that a failure is thrown to the caller.
  std::vector<ColumnSums> sums(static_cast<std::size_t>(teams),
                               ColumnSums(static_cast<std::size_t>(width)));
#pragma omp parallel num_threads(teams)
  {
    ColumnSums& column = sums[static_cast<std::size_t>(omp_get_thread_num())];
    // Adds (sign 1) or takes away (sign 2^32 - 1) the interior pixels of row y. Sums wrap
    // modulo 2^32, and a window's true total stays below it, so differences are exact.
    auto addRow = [&](std::int64_t y, std::uint32_t sign) {
      const std::uint8_t* solid = interior + y * width;
      const std::uint8_t* p = image.pixels + y * image.stride;
      for (std::int64_t x = 0; x < width; ++x, p += l.bytesPerPixel) {
        const std::uint32_t weight = solid[x] == 255 ? sign : 0u;
        const auto i = static_cast<std::size_t>(x);
        column.count[i] += weight;
        column.red[i] += weight * p[l.red];
        column.green[i] += weight * p[l.green];
        column.blue[i] += weight * p[l.blue];
      }
    };
#pragma omp for schedule(dynamic)
    for (std::int64_t b = 0; b < bands; ++b) {
      const std::int64_t top = b * band, bottom = std::min(height, top + band);
      std::fill(column.count.begin(), column.count.end(), 0u);
      std::fill(column.red.begin(), column.red.end(), 0u);
      std::fill(column.green.begin(), column.green.end(), 0u);
      std::fill(column.blue.begin(), column.blue.end(), 0u);
      for (std::int64_t y = std::max<std::int64_t>(0, top - reach);
           y <= std::min(height - 1, top + reach); ++y) {
        addRow(y, 1u);
      }
      for (std::int64_t y = top; y < bottom; ++y) {
        const std::uint8_t* rowAlpha = alpha + y * width;
        const std::uint8_t* rowInterior = interior + y * width;
        bool anyEdge = false;
        for (std::int64_t x = 0; x < width; ++x) {
          anyEdge |= rowAlpha[x] != 0 && rowInterior[x] != 255;
        }
        if (anyEdge) {
          // Running totals along the row: a window's sums are two differences of them.
          std::uint32_t n = 0, red = 0, green = 0, blue = 0;
          for (std::int64_t x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(x);
            column.countBefore[i] = n;
            column.redBefore[i] = red;
            column.greenBefore[i] = green;
            column.blueBefore[i] = blue;
            n += column.count[i];
            red += column.red[i];
            green += column.green[i];
            blue += column.blue[i];
          }
          const auto w = static_cast<std::size_t>(width);
          column.countBefore[w] = n;
          column.redBefore[w] = red;
          column.greenBefore[w] = green;
          column.blueBefore[w] = blue;
        }
        for (std::int64_t x = 0; anyEdge && x < width; ++x) {
          const std::int64_t at = y * width + x;
          if (alpha[at] == 0 || interior[at] == 255) continue;
          const auto lo = static_cast<std::size_t>(std::max<std::int64_t>(0, x - reach));
          const auto hi = static_cast<std::size_t>(std::min(width, x + reach + 1));
          const std::uint32_t n = column.countBefore[hi] - column.countBefore[lo];
          std::uint8_t* p = pixelAt(x, y);
          std::uint8_t colour[3] = {p[l.red], p[l.green], p[l.blue]};
          const std::int64_t count = std::max<std::uint32_t>(n, 1);
          const double reciprocal = 1.0 / static_cast<double>(2 * count);
          const auto mean = [&](const std::vector<std::uint32_t>& before) {
            const std::int64_t sum = before[hi] - before[lo];
            return static_cast<std::int32_t>(FloorByReciprocal(2 * sum + count, reciprocal));
          };
          const std::int32_t estimate[3] = {mean(column.redBefore), mean(column.greenBefore),
                                            mean(column.blueBefore)};
          const UnblendKey& key = unblendKeys[static_cast<std::size_t>(
              KeyIndexOfPixel(keys, colour[0], colour[1], colour[2]))];
          alpha[at] = UnblendPixel(colour, key, alpha[at], n == 0 ? nullptr : estimate);
          p[l.red] = colour[0];
          p[l.green] = colour[1];
          p[l.blue] = colour[2];
        }
        if (y + 1 < bottom) {
          if (y - reach >= 0) addRow(y - reach, ~0u);
          if (y + reach + 1 < height) addRow(y + reach + 1, 1u);
        }
      }
    }
  }
}

}  // namespace keyfade
