#include "keying/screen_warmth.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>

#include "keying/work_pieces.h"

namespace keyfade {

void WarmthSampleRow(const std::uint8_t* const c[3], const ScreenChannels& channels,
                     std::uint8_t* samples, std::size_t n) {
  const std::uint8_t* __restrict is = c[channels.screen];
  const std::uint8_t* __restrict i1 = c[channels.first];
  const std::uint8_t* __restrict i2 = c[channels.second];
  std::uint8_t* __restrict out = samples;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const std::int32_t other = i1[x] > i2[x] ? i1[x] : i2[x];
    const std::int32_t warmth = other - static_cast<std::int32_t>(is[x]);
    const std::int32_t held = warmth > 254 ? 254 : warmth;
    out[x] = static_cast<std::uint8_t>(warmth >= 0 ? held + 1 : 0);
  }
}

void ExcessRow(const std::uint8_t* const c[3], const ScreenChannels& channels, std::uint8_t* excess,
               std::size_t n) {
  const std::uint8_t* __restrict is = c[channels.screen];
  const std::uint8_t* __restrict i1 = c[channels.first];
  const std::uint8_t* __restrict i2 = c[channels.second];
  std::uint8_t* __restrict out = excess;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const std::int32_t other = i1[x] > i2[x] ? i1[x] : i2[x];
    const std::int32_t d = static_cast<std::int32_t>(is[x]) - other;
    out[x] = static_cast<std::uint8_t>(d < 0 ? 0 : d);
  }
}

void HueSampleRow(const std::uint8_t* const excess[3], const std::uint8_t* raised,
                  std::int32_t flat, std::uint8_t* samples, std::size_t n) {
  const std::uint8_t* __restrict above = excess[0];
  const std::uint8_t* __restrict at = excess[1];
  const std::uint8_t* __restrict below = excess[2];
  const std::uint8_t* __restrict up = raised;
  std::uint8_t* __restrict out = samples;
  for (std::size_t x = 0; x < n; ++x) {
    const std::int32_t d = at[x];
    const std::int32_t left = x > 0 ? at[x - 1] : d, right = x + 1 < n ? at[x + 1] : d;
    const std::int32_t most = std::max(std::max(std::abs(left - d), std::abs(right - d)),
                                       std::max(std::abs(above[x] - d), std::abs(below[x] - d)));
    const std::int32_t held = d > 254 ? 254 : d;
    const bool sample = up[x] != 0 && d > 0 && most <= flat;
    out[x] = static_cast<std::uint8_t>(d == 0 ? 1 : (sample ? held + 1 : 0));
  }
}

void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads) {
  const std::size_t w = samples.columns(), h = samples.rows();
  if (w == 0 || h == 0) return;
  const auto reach = static_cast<std::size_t>(kWarmthReach);
  const int teams = ThreadCount(threads, static_cast<std::uint32_t>(h));
  if (scratch.sums.size() < w * h) {
    scratch.sums.resize(w * h);
    scratch.counts.resize(w * h);
  }
  if (scratch.rows.size() < static_cast<std::size_t>(teams))
    scratch.rows.resize(static_cast<std::size_t>(teams));
  for (auto& row : scratch.rows)
    if (row.size() < 2 * (w + 1)) row.resize(2 * (w + 1));

      // Across: each row's running sums, then the window's as a difference of two.
#pragma omp parallel for num_threads(teams) schedule(dynamic, 8)
  for (std::size_t y = 0; y < h; ++y) {
    std::uint32_t* sum = scratch.rows[static_cast<std::size_t>(omp_get_thread_num())].data();
    std::uint32_t* count = sum + (w + 1);
    const std::uint8_t* s = samples.data() + y * w;
    sum[0] = count[0] = 0;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t v = s[x];
      sum[x + 1] = sum[x] + (v == 0 ? 0 : v - 1);
      count[x + 1] = count[x] + (v == 0 ? 0 : 1);
    }
    std::uint16_t* sums = scratch.sums.data() + y * w;
    std::uint16_t* counts = scratch.counts.data() + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t from = x > reach ? x - reach : 0, to = std::min(x + reach + 1, w);
      sums[x] = static_cast<std::uint16_t>(sum[to] - sum[from]);
      counts[x] = static_cast<std::uint16_t>(count[to] - count[from]);
    }
  }
  // Down: the rows of the window added, and the mean.
#pragma omp parallel for num_threads(teams) schedule(dynamic, 8)
  for (std::size_t y = 0; y < h; ++y) {
    std::uint32_t* sum = scratch.rows[static_cast<std::size_t>(omp_get_thread_num())].data();
    std::uint32_t* count = sum + (w + 1);
    std::fill(sum, sum + w, 0u);
    std::fill(count, count + w, 0u);
    const std::size_t from = y > reach ? y - reach : 0, to = std::min(y + reach + 1, h);
    for (std::size_t j = from; j < to; ++j) {
      const std::uint16_t* __restrict sums = scratch.sums.data() + j * w;
      const std::uint16_t* __restrict counts = scratch.counts.data() + j * w;
      std::uint32_t* __restrict s = sum;
      std::uint32_t* __restrict k = count;
#pragma omp simd
      for (std::size_t x = 0; x < w; ++x) {
        s[x] += sums[x];
        k[x] += counts[x];
      }
    }
    std::uint8_t* out = warmth.data() + y * w;
    for (std::size_t x = 0; x < w; ++x)
      out[x] =
          static_cast<std::uint8_t>(count[x] == 0 ? 0 : (2 * sum[x] + count[x]) / (2 * count[x]));
  }
}

}  // namespace keyfade
