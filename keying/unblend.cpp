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

// With several keys each edge pixel's key is its own, so they go one by one, each through
// the row's steps on a row of one pixel, with the window totals as they stand.
void UnblendEdgePixels(std::uint8_t* row, const PixelLayout& l, std::uint8_t* rowAlpha,
                       const std::uint8_t* rowInterior, const RowSums& column, std::size_t span,
                       const RequestKeys& keys,
                       const std::array<UnblendKey, kMaxKeys>& unblendKeys) {
  std::uint8_t* p = row;
  for (std::size_t x = 0; x < column.width; ++x, p += l.bytesPerPixel) {
    if (rowAlpha[x] == 0 || rowInterior[x] == 255) continue;
    const std::uint8_t r = p[l.red], g = p[l.green], b = p[l.blue];
    const UnblendKey& key = unblendKeys[static_cast<std::size_t>(KeyIndexOfPixel(keys, r, g, b))];
    const UnblendRowIn in{&r,
                          &g,
                          &b,
                          rowInterior + x,
                          column.countBefore.data() + x,
                          column.redBefore.data() + x,
                          column.greenBefore.data() + x,
                          column.blueBefore.data() + x,
                          span};
    std::uint8_t outR, outG, outB, changed;
    const UnblendRowOut out{rowAlpha + x, &outR, &outG, &outB, &changed};
    UnblendRow(in, out, key.row, 1, false);
    if (changed == 0) continue;
    p[l.red] = outR;
    p[l.green] = outG;
    p[l.blue] = outB;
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

UnblendKey UnblendKeyOf(const KeyColor& key) { return UnblendKey{key, UnblendRowKeyOf(key)}; }

std::uint8_t UnblendPixel(std::uint8_t colour[3], const UnblendKey& key, std::uint8_t alpha,
                          const std::int32_t* estimate) {
  // The row's steps on a row of one edge pixel, whose window holds the estimate once (its
  // mean is then the estimate itself), or nothing.
  const std::uint8_t r = colour[0], g = colour[1], b = colour[2], interior = 0;
  const auto held = [&](int c) {
    return estimate == nullptr ? 0u : static_cast<std::uint32_t>(estimate[c]);
  };
  const std::uint32_t count[2] = {0, estimate == nullptr ? 0u : 1u};
  const std::uint32_t red[2] = {0, held(0)}, green[2] = {0, held(1)}, blue[2] = {0, held(2)};
  const UnblendRowIn in{&r, &g, &b, &interior, count, red, green, blue, 1};
  std::uint8_t out = alpha, outR, outG, outB, changed;
  UnblendRow(in, UnblendRowOut{&out, &outR, &outG, &outB, &changed}, key.row, 1, false);
  if (changed != 0) {
    colour[0] = outR;
    colour[1] = outG;
    colour[2] = outB;
  }
  return out;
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
  const UnblendRowKey& rowKey = unblendKeys[0].row;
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
