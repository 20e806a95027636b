#include "keying/screen_warmth.h"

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

namespace {

inline std::uint8_t HueSample(std::int32_t d, std::int32_t left, std::int32_t right,
                              std::int32_t above, std::int32_t below, std::uint8_t raised,
                              std::int32_t flat) {
  const std::int32_t l = left - d, r = right - d, a = above - d, b = below - d;
  const std::int32_t most =
      std::max(std::max(l < 0 ? -l : l, r < 0 ? -r : r), std::max(a < 0 ? -a : a, b < 0 ? -b : b));
  const std::int32_t held = d > 254 ? 254 : d;
  const bool sample = raised != 0 && d > 0 && most <= flat;
  return static_cast<std::uint8_t>(d == 0 ? 1 : (sample ? held + 1 : 0));
}

}  // namespace

bool HueSampleRow(const std::uint8_t* const excess[3], const std::uint8_t* raised,
                  std::int32_t flat, std::uint8_t* samples, std::size_t n) {
  const std::uint8_t* __restrict above = excess[0];
  const std::uint8_t* __restrict at = excess[1];
  const std::uint8_t* __restrict below = excess[2];
  const std::uint8_t* __restrict up = raised;
  std::uint8_t* __restrict out = samples;
  if (n == 0) return false;
  const std::size_t last = n - 1;
  // The row's ends, whose missing neighbour is the pixel itself, then the inside.
  for (const std::size_t x : {std::size_t{0}, last}) {
    const std::uint8_t left = at[x == 0 ? 0 : x - 1], right = at[x == last ? last : x + 1];
    out[x] = HueSample(at[x], left, right, above[x], below[x], up[x], flat);
  }
  for (std::size_t x = 1; x < last; ++x) {
    // Few pixels are raised: the others are a sample only where their excess is 0.
    out[x] = up[x] == 0 ? static_cast<std::uint8_t>(at[x] == 0 ? 1 : 0)
                        : HueSample(at[x], at[x - 1], at[x + 1], above[x], below[x], up[x], flat);
  }
  std::uint8_t any = 0;
#pragma omp simd reduction(| : any)
  for (std::size_t x = 0; x < n; ++x) any |= static_cast<std::uint8_t>(out[x] > 1 ? 1 : 0);
  return any != 0;
}

void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads) {
  WarmthOf(samples, warmth, scratch, threads, RowRunner());
}

void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads, const RowRunner& runner) {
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
  runner.Run(static_cast<std::int64_t>(h), teams, [&](std::size_t slot, std::int64_t row) {
    const auto y = static_cast<std::size_t>(row);
    std::uint32_t* sum = scratch.rows[slot].data();
    std::uint32_t* count = sum + (w + 1);
    const std::uint8_t* s = samples.data() + y * w;
    sum[0] = count[0] = 0;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t v = s[x];
      sum[x + 1] = sum[x] + (v == 0 ? 0 : v - 1);
      count[x + 1] = count[x] + (v == 0 ? 0 : 1);
    }
    std::uint16_t* __restrict sums = scratch.sums.data() + y * w;
    std::uint16_t* __restrict counts = scratch.counts.data() + y * w;
    const std::uint32_t* __restrict total = sum;
    const std::uint32_t* __restrict number = count;
    auto window = [&](std::size_t x) {
      const std::size_t from = x > reach ? x - reach : 0, to = std::min(x + reach + 1, w);
      sums[x] = static_cast<std::uint16_t>(total[to] - total[from]);
      counts[x] = static_cast<std::uint16_t>(number[to] - number[from]);
    };
    const std::size_t inner = std::min(reach, w);
    const std::size_t end = w > reach ? w - reach : 0;
    for (std::size_t x = 0; x < inner; ++x) window(x);
#pragma omp simd
    for (std::size_t x = inner; x < end; ++x) {
      sums[x] = static_cast<std::uint16_t>(total[x + reach + 1] - total[x - reach]);
      counts[x] = static_cast<std::uint16_t>(number[x + reach + 1] - number[x - reach]);
    }
    for (std::size_t x = std::max(inner, end); x < w; ++x) window(x);
  });
  // Down: `teams` bands of rows, the window's sums kept running from a row to the next.
  const auto count = static_cast<std::size_t>(teams);
  const auto down = [&](std::size_t slot, std::int64_t band) {
    const auto team = static_cast<std::size_t>(band);
    const std::size_t first = h * team / count, last = h * (team + 1) / count;
    std::uint32_t* sum = scratch.rows[slot].data();
    std::uint32_t* number = sum + (w + 1);
    auto add = [&](std::size_t j, bool in) {
      const std::uint16_t* __restrict sums = scratch.sums.data() + j * w;
      const std::uint16_t* __restrict counts = scratch.counts.data() + j * w;
      std::uint32_t* __restrict s = sum;
      std::uint32_t* __restrict k = number;
      if (in) {
#pragma omp simd
        for (std::size_t x = 0; x < w; ++x) {
          s[x] += sums[x];
          k[x] += counts[x];
        }
      } else {
#pragma omp simd
        for (std::size_t x = 0; x < w; ++x) {
          s[x] -= sums[x];
          k[x] -= counts[x];
        }
      }
    };
    if (first < last) {
      std::fill(sum, sum + w, 0u);
      std::fill(number, number + w, 0u);
      for (std::size_t j = first > reach ? first - reach : 0; j < std::min(first + reach, h); ++j)
        add(j, true);
    }
    for (std::size_t y = first; y < last; ++y) {
      if (y + reach < h) add(y + reach, true);
      if (y > first && y > reach) add(y - reach - 1, false);
      std::uint8_t* __restrict out = warmth.data() + y * w;
      const std::uint32_t* __restrict s = sum;
      const std::uint32_t* __restrict k = number;
      // (2 s + k) div 2 k in double precision: both are below 2^26, so the quotient's floor is
      // exact, and it runs in vectors.
#pragma omp simd
      for (std::size_t x = 0; x < w; ++x) {
        const double top = 2.0 * static_cast<double>(s[x]) + static_cast<double>(k[x]);
        const double bottom = 2.0 * static_cast<double>(k[x] == 0 ? 1 : k[x]);
        const auto mean = static_cast<std::int32_t>(top / bottom);
        out[x] = static_cast<std::uint8_t>(k[x] == 0 ? 0 : mean);
      }
    }
  };
  runner.Run(teams, teams, down, 1);
}

}  // namespace keyfade
