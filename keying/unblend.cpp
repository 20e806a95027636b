#include "keying/unblend.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <vector>

#include "keying/avx2_kernel.h"
#include "keying/disc_min_max.h"
#include "keying/pixel_pieces.h"
#include "keying/unblend_row.h"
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

// Whether a colour lies off the line through the key and the estimate by more than half its
// way along it (about 27 degrees) and by more than 16 levels: then it is no blend of the two,
// but a colour of its own that the estimate (a mean of the interior, which may mix stripes
// into a colour no pixel has) does not describe, and its alpha stands. With s = |E - K|^2,
// f = |I - K|^2 s and d = ((I - K).(E - K))^2 (f - d is s times the squared distance from the
// line): 4 (f - d) > d and f - d > 256 s, exact in double precision for byte colours (every
// value is a whole number below 2^38).
bool OffTheLine(std::int64_t fromKey, std::int64_t square, std::int64_t dot) {
  const double f = static_cast<double>(fromKey) * static_cast<double>(square);
  const double d = static_cast<double>(dot) * static_cast<double>(dot);
  return 4.0 * (f - d) > d && f - d > 256.0 * static_cast<double>(square);
}

// A1: the opacity that the pixel's colour shows between its key and the estimate.
std::int32_t OpacityFromColour(const std::uint8_t colour[3], const std::int32_t key[3],
                               std::int32_t alpha, const std::int32_t* estimate) {
  if (estimate == nullptr) return alpha;
  std::int64_t dot = 0, square = 0, fromKey = 0;
  for (int c = 0; c < 3; ++c) {
    const std::int64_t toEstimate = estimate[c] - key[c];
    const std::int64_t toColour = colour[c] - key[c];
    dot += toColour * toEstimate;
    square += toEstimate * toEstimate;
    fromKey += toColour * toColour;
  }
  if (square == 0) return alpha;
  if (dot <= 0) return 0;
  if (dot >= square) return alpha;
  if (OffTheLine(fromKey, square, dot)) return alpha;
  const auto fromColour = static_cast<std::int32_t>(
      FloorByReciprocal(510 * dot + square, 1.0 / static_cast<double>(2 * square)));
  return std::min(alpha, fromColour);
}

// One thread's rows: the (4R + 1)^2 squares' interior counts and colour sums column by
// column (what the window of rows y - 2R .. y + 2R holds in each column); for the row at hand,
// their running totals along it, padded by the reach on both sides so that every pixel's
// window is the difference of two of them; and room for a row's colours, split, and for what
// the row's edge pixels become.
struct RowSums {
  std::size_t width = 0, reach = 0;
  std::vector<std::uint32_t> count, red, green, blue;
  std::vector<std::uint32_t> countBefore, redBefore, greenBefore, blueBefore;
  std::vector<std::uint8_t> r, g, b, outR, outG, outB, changed;
  // Sized for rows of w pixels and a reach; the vectors keep their memory when they shrink.
  void Fit(std::size_t w, std::size_t reachOf) {
    width = w;
    reach = reachOf;
    for (auto* v : {&count, &red, &green, &blue}) v->resize(w);
    for (auto* v : {&countBefore, &redBefore, &greenBefore, &blueBefore}) {
      v->resize(w + 2 * reachOf + 2);
    }
    for (auto* v : {&r, &g, &b, &outR, &outG, &outB, &changed}) v->resize(w);
  }

  // before[t] is the total over the columns before t - reach, that index held to 0..width.
  void TotalsAlongTheRow() {
    std::uint32_t n = 0, sr = 0, sg = 0, sb = 0;
    std::size_t t = 0;
    for (; t <= reach; ++t) countBefore[t] = redBefore[t] = greenBefore[t] = blueBefore[t] = 0;
    for (std::size_t x = 0; x < width; ++x, ++t) {
      n += count[x];
      sr += red[x];
      sg += green[x];
      sb += blue[x];
      countBefore[t] = n;
      redBefore[t] = sr;
      greenBefore[t] = sg;
      blueBefore[t] = sb;
    }
    for (; t < countBefore.size(); ++t) {
      countBefore[t] = n;
      redBefore[t] = sr;
      greenBefore[t] = sg;
      blueBefore[t] = sb;
    }
  }
};

// With several keys each edge pixel's key is its own, so they go one by one.
void UnblendEdgePixels(std::uint8_t* row, const PixelLayout& l, std::uint8_t* rowAlpha,
                       const std::uint8_t* rowInterior, const RowSums& column, std::size_t span,
                       const RequestKeys& keys,
                       const std::array<UnblendKey, kMaxKeys>& unblendKeys) {
  std::uint8_t* p = row;
  for (std::size_t x = 0; x < column.width; ++x, p += l.bytesPerPixel) {
    if (rowAlpha[x] == 0 || rowInterior[x] == 255) continue;
    const std::uint32_t n = column.countBefore[x + span] - column.countBefore[x];
    std::uint8_t colour[3] = {p[l.red], p[l.green], p[l.blue]};
    const std::int64_t count = std::max<std::uint32_t>(n, 1);
    const double reciprocal = 1.0 / static_cast<double>(2 * count);
    const auto mean = [&](const std::vector<std::uint32_t>& before) {
      const std::int64_t sum = before[x + span] - before[x];
      return static_cast<std::int32_t>(FloorByReciprocal(2 * sum + count, reciprocal));
    };
    const std::int32_t estimate[3] = {mean(column.redBefore), mean(column.greenBefore),
                                      mean(column.blueBefore)};
    const UnblendKey& key = unblendKeys[static_cast<std::size_t>(
        KeyIndexOfPixel(keys, colour[0], colour[1], colour[2]))];
    rowAlpha[x] = UnblendPixel(colour, key, rowAlpha[x], n == 0 ? nullptr : estimate);
    p[l.red] = colour[0];
    p[l.green] = colour[1];
    p[l.blue] = colour[2];
  }
}

}  // namespace

struct UnblendScratch::Rows {
  std::vector<RowSums> sums;  // one a thread
};

UnblendScratch::UnblendScratch() : rows(std::make_unique<Rows>()) {}
UnblendScratch::~UnblendScratch() = default;
UnblendScratch::UnblendScratch(UnblendScratch&&) noexcept = default;
UnblendScratch& UnblendScratch::operator=(UnblendScratch&&) noexcept = default;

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
  // Far from any solid interior the pixel is no soft edge of a subject: screen noise, say.
  if (estimate == nullptr) return alpha;
  const std::int32_t opacity = OpacityFromColour(colour, key, alpha, estimate);
  if (opacity == 0 || opacity == 255) return static_cast<std::uint8_t>(opacity);
  std::int32_t blended = opacity;
  for (std::size_t c = 0; c < 3; ++c) {
    blended = std::max<std::int32_t>(blended, unblendKey.least[c][colour[c]]);
  }
  // Never above the matte's own alpha: a channel a step beyond a key byte at 0 or 255 would
  // otherwise make a noisy screen pixel solid.
  blended = std::min<std::int32_t>(blended, alpha);
  const double reciprocal = HalfReciprocals()[static_cast<std::size_t>(blended)];
  for (int c = 0; c < 3; ++c) {
    const std::int64_t numerator = key[c] * blended + (colour[c] - key[c]) * 255;
    const std::int64_t f = FloorByReciprocal(2 * numerator + blended, reciprocal);
    colour[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(f, 0, 255));
  }
  return static_cast<std::uint8_t>(blended);
}

void Unblend(const PixelImage& image, ChannelPlane& matte, ChannelPlane& choked,
             std::int32_t radius, const RequestKeys& keys, int threads, bool vectorised) {
  UnblendScratch scratch;
  Unblend(image, matte, choked, radius, keys, scratch, threads, vectorised);
}

void Unblend(const PixelImage& image, ChannelPlane& matte, ChannelPlane& choked,
             std::int32_t radius, const RequestKeys& keys, UnblendScratch& scratch, int threads,
             bool vectorised) {
  const std::int64_t width = image.width, height = image.height;
  if (radius <= 0 || width <= 0 || height <= 0) return;
  vectorised = vectorised && Avx2Available();
  DiscMinReusing(matte, choked, radius, scratch.disc, threads);
  std::array<UnblendKey, kMaxKeys> unblendKeys;
  for (std::int32_t k = 0; k < keys.count; ++k) {
    unblendKeys[static_cast<std::size_t>(k)] =
        UnblendKeyOf(keys.settings[static_cast<std::size_t>(k)].key);
  }
  const UnblendRowKey rowKey = UnblendRowKeyOf(keys.settings[0].key);
  const bool oneKey = keys.count <= 1;
  const PixelLayout& l = image.layout;
  const std::int64_t reach = 2 * std::int64_t{radius};
  const auto w = static_cast<std::size_t>(width);
  const auto span = static_cast<std::size_t>(2 * reach + 1);
  auto rowAt = [&](std::int64_t y) { return image.pixels + y * image.stride; };
  const std::uint8_t* interior = choked.data();
  std::uint8_t* alpha = matte.data();

  // Bands of rows, each with sums of its own, several a thread so that a thread the system
  // holds back delays little; a band of at least the square's height keeps the cost of
  // starting them small.
  const int teams = ThreadCount(threads, height);
  const std::int64_t band =
      std::max<std::int64_t>(2 * reach + 1, (height + 8 * teams - 1) / (8 * teams));
  const std::int64_t bands = (height + band - 1) / band;
  // Had before the threads start, so that a failure is thrown to the caller.
  std::vector<RowSums>& sums = scratch.rows->sums;
  if (sums.size() < static_cast<std::size_t>(teams)) sums.resize(static_cast<std::size_t>(teams));
  for (RowSums& s : sums) s.Fit(w, static_cast<std::size_t>(reach));
#pragma omp parallel num_threads(teams)
  {
    RowSums& column = sums[static_cast<std::size_t>(omp_get_thread_num())];
    // Adds (sign 1) or takes away (sign 2^32 - 1) the interior pixels of row y. Sums wrap
    // modulo 2^32, and a window's true total stays below it, so differences are exact.
    auto addRow = [&](std::int64_t y, std::uint32_t sign) {
      SplitColours(rowAt(y), l, column.r.data(), column.g.data(), column.b.data(), w, vectorised);
      AddInteriorRow(interior + y * width, column.r.data(), column.g.data(), column.b.data(), sign,
                     column.count.data(), column.red.data(), column.green.data(),
                     column.blue.data(), w, vectorised);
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
        std::uint8_t* rowAlpha = alpha + y * width;
        const std::uint8_t* rowInterior = interior + y * width;
        bool anyEdge = false;
        for (std::int64_t x = 0; x < width; ++x) {
          anyEdge |= rowAlpha[x] != 0 && rowInterior[x] != 255;
        }
        if (anyEdge) {
          column.TotalsAlongTheRow();
          std::uint8_t* row = rowAt(y);
          if (oneKey) {
            SplitColours(row, l, column.r.data(), column.g.data(), column.b.data(), w, vectorised);
            const UnblendRowIn in{column.r.data(),
                                  column.g.data(),
                                  column.b.data(),
                                  rowInterior,
                                  column.countBefore.data(),
                                  column.redBefore.data(),
                                  column.greenBefore.data(),
                                  column.blueBefore.data(),
                                  span};
            const UnblendRowOut out{rowAlpha, column.outR.data(), column.outG.data(),
                                    column.outB.data(), column.changed.data()};
            UnblendRow(in, out, rowKey, w, vectorised);
            StoreChangedColours(row, l, out, w, vectorised);
          } else {
            UnblendEdgePixels(row, l, rowAlpha, rowInterior, column, span, keys, unblendKeys);
          }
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
