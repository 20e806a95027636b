#include "keying/screen_warmth.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// In bytes, by value (std::max's references keep the loops below from being vector code), so
// that the vectors take 32 pixels at a time.
inline std::uint8_t Larger(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
inline std::uint8_t Distance(std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>(a > b ? a - b : b - a);
}

// `flat` is 0 .. 255 here: no distance of two bytes lies beyond.
[[gnu::always_inline]] inline std::uint8_t HueSample(std::uint8_t d, std::uint8_t left,
                                                     std::uint8_t right, std::uint8_t above,
                                                     std::uint8_t below, std::uint8_t raised,
                                                     std::uint8_t flat) {
  const std::uint8_t most = Larger(Larger(Distance(left, d), Distance(right, d)),
                                   Larger(Distance(above, d), Distance(below, d)));
  const std::uint8_t held = d > 254 ? 254 : d;
  const bool sample = (raised != 0) & (d > 0) & (most <= flat);
  return static_cast<std::uint8_t>(d == 0 ? 1 : (sample ? held + 1 : 0));
}

}  // namespace

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] bool HueSampleRow(const std::uint8_t* const excess[3],
                                                            const std::uint8_t* raised,
                                                            std::int32_t flat,
                                                            std::uint8_t* samples, std::size_t n) {
  const std::uint8_t* __restrict above = excess[0];
  const std::uint8_t* __restrict at = excess[1];
  const std::uint8_t* __restrict below = excess[2];
  const std::uint8_t* __restrict up = raised;
  std::uint8_t* __restrict out = samples;
  if (n == 0) return false;
  // Most rows hold no raised pixel, and their samples follow from the excess alone.
  std::uint8_t anyRaised = 0;
#pragma omp simd reduction(| : anyRaised)
  for (std::size_t x = 0; x < n; ++x) anyRaised |= up[x];
  // Below 0, no pixel is flat enough to be a sample of excess.
  if (anyRaised == 0 || flat < 0) {
#pragma omp simd
    for (std::size_t x = 0; x < n; ++x) out[x] = HueSample(at[x], at[x], at[x], at[x], at[x], 0, 0);
    return false;
  }
  const auto level = static_cast<std::uint8_t>(flat > 255 ? 255 : flat);
  const std::size_t last = n - 1;
  // The row's ends, whose missing neighbour is the pixel itself, then the inside.
  for (const std::size_t x : {std::size_t{0}, last}) {
    const std::uint8_t left = at[x == 0 ? 0 : x - 1], right = at[x == last ? last : x + 1];
    out[x] = HueSample(at[x], left, right, above[x], below[x], up[x], level);
  }
#pragma omp simd
  for (std::size_t x = 1; x < last; ++x)
    out[x] = HueSample(at[x], at[x - 1], at[x + 1], above[x], below[x], up[x], level);
  std::uint8_t any = 0;
#pragma omp simd reduction(| : any)
  for (std::size_t x = 0; x < n; ++x) any |= static_cast<std::uint8_t>(out[x] > 1 ? 1 : 0);
  return any != 0;
}

namespace {

constexpr auto kReach = static_cast<std::size_t>(kWarmthReach);
// The rows of a window: every row within kWarmthReach of the one whose mean is taken.
constexpr std::size_t kRing = 2 * kReach + 1;

std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first column of the n bytes that is not 0 and one past the last; n and n where all are.
void SpanOf(const std::uint8_t* row, std::size_t n, std::size_t& from, std::size_t& to) {
  std::size_t a = 0;
  while (a + 32 <= n &&
         (Word(row + a) | Word(row + a + 8) | Word(row + a + 16) | Word(row + a + 24)) == 0)
    a += 32;
  while (a < n && row[a] == 0) ++a;
  std::size_t b = n;
  while (b >= a + 32 &&
         (Word(row + b - 32) | Word(row + b - 24) | Word(row + b - 16) | Word(row + b - 8)) == 0)
    b -= 32;
  while (b > a && row[b - 1] == 0) --b;
  from = a;
  to = a == b ? a : b;
}

// n sums of 16 values: v[i .. i + 15] into sum[i], for v of n + 15 values, in four doubling
// steps between `sum` and `spare`, each with room for n + 14. Also built for AVX2, which the
// processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void SixteenSums(const std::uint16_t* v,
                                                           std::uint16_t* sum, std::uint16_t* spare,
                                                           std::size_t n) {
  const auto twice = [](const std::uint16_t* __restrict in, std::uint16_t* __restrict out,
                        std::size_t count, std::size_t step) {
#pragma omp simd
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<std::uint16_t>(in[i] + in[i + step]);
  };
  twice(v, spare, n + 14, 1);
  twice(spare, sum, n + 12, 2);
  twice(sum, spare, n + 8, 4);
  twice(spare, sum, n, 8);
}

// Row y's sums across into ring row r: the samples' warmths and their number within kReach
// of every column. Only columns within kReach of a sample can be other than 0; only those
// are written, and from[r] .. to[r] names them (empty when the row holds no sample).
void AcrossRow(const std::uint8_t* samples, std::size_t w, WarmthScratch::Band& band,
               std::size_t r) {
  std::size_t lo = 0, hi = 0;
  SpanOf(samples, w, lo, hi);
  if (lo == hi) {
    band.from[r] = band.to[r] = 0;
    return;
  }
  const std::size_t from = lo > kReach ? lo - kReach : 0, to = std::min(w, hi + kReach);
  // The warmths and the samples' number from column from - kReach on (0 outside lo .. hi):
  // the window of column x is values x - from .. x - from + 2 kReach.
  const std::size_t n = to - from, length = n + 2 * kReach;
  std::uint16_t* __restrict value = band.values.data();
  std::uint16_t* __restrict number = band.numbers.data();
  std::fill(value, value + length, std::uint16_t{0});
  std::fill(number, number + length, std::uint16_t{0});
  const std::size_t offset = lo + kReach - from;  // where column lo lies
#pragma omp simd
  for (std::size_t x = lo; x < hi; ++x) {
    const std::uint8_t v = samples[x];
    value[x - lo + offset] = static_cast<std::uint16_t>(v == 0 ? 0 : v - 1);
    number[x - lo + offset] = static_cast<std::uint16_t>(v == 0 ? 0 : 1);
  }
  // 2 kReach + 1 = 17: the sum of 16 and the next one.
  std::uint16_t* sixteen = band.sixteen.data();
  std::uint16_t* __restrict sums = band.sums.data() + r * w + from;
  std::uint16_t* __restrict counts = band.counts.data() + r * w + from;
  SixteenSums(value, sixteen, band.spare.data(), n);
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i)
    sums[i] = static_cast<std::uint16_t>(sixteen[i] + value[i + 2 * kReach]);
  SixteenSums(number, sixteen, band.spare.data(), n);
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i)
    counts[i] = static_cast<std::uint16_t>(sixteen[i] + number[i + 2 * kReach]);
  band.from[r] = from;
  band.to[r] = to;
}

// Ring row r's sums added to (or taken from) the window's sums down.
void AddAcross(WarmthScratch::Band& band, std::size_t w, std::size_t r, bool in) {
  const std::uint16_t* __restrict sums = band.sums.data() + r * w;
  const std::uint16_t* __restrict counts = band.counts.data() + r * w;
  std::uint32_t* __restrict s = band.down.data();
  std::uint32_t* __restrict k = band.number.data();
  const std::size_t from = band.from[r], to = band.to[r];
  if (in) {
#pragma omp simd
    for (std::size_t x = from; x < to; ++x) {
      s[x] += sums[x];
      k[x] += counts[x];
    }
  } else {
#pragma omp simd
    for (std::size_t x = from; x < to; ++x) {
      s[x] -= sums[x];
      k[x] -= counts[x];
    }
  }
}

// (2 s + k) div 2 k, 0 where k is 0. s is below 255 x 17 x 17 and k at most 17 x 17, so both
// terms are whole numbers held exactly in single precision, the correctly rounded quotient
// lies below 256 and at least 1 / 578 from the next whole number unless it is one: its floor
// is the exact quotient's. Also built for AVX2, which the processor's loader picks where it
// has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void MeanRow(const std::uint32_t* sum,
                                                       const std::uint32_t* number,
                                                       std::uint8_t* mean, std::size_t n) {
  const std::uint32_t* __restrict s = sum;
  const std::uint32_t* __restrict k = number;
  std::uint8_t* __restrict out = mean;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const auto samples = static_cast<std::int32_t>(k[x]);
    const float top =
        2.0f * static_cast<float>(static_cast<std::int32_t>(s[x])) + static_cast<float>(samples);
    const float bottom = 2.0f * static_cast<float>(samples == 0 ? 1 : samples);
    const auto m = static_cast<std::int32_t>(top / bottom);
    out[x] = static_cast<std::uint8_t>(samples == 0 ? 0 : m);
  }
}

}  // namespace

void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads) {
  WarmthOf(samples, warmth, scratch, threads, RowRunner());
}

// Bands of rows, each with its window's sums kept running from a row to the next: a row's
// sums across are made as it enters the window, into a ring of the window's rows, and only
// the columns near its samples are summed at all (most of a screen holds none).
void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads, const RowRunner& runner) {
  warmth_detail::WarmthOf(samples, warmth, scratch, threads, runner, nullptr, nullptr);
}

void warmth_detail::WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth,
                             WarmthScratch& scratch, int threads, const RowRunner& runner,
                             void* then, RowCall call) {
  const std::size_t w = samples.columns(), h = samples.rows();
  if (w == 0 || h == 0) return;
  const int teams = ThreadCount(threads, static_cast<std::uint32_t>(h));
  // A few bands a thread, so that threads that meet the subject's rows share them out; each
  // band makes the sums across of 2 kReach rows above it again.
  const std::size_t bands =
      teams == 1 ? 1
                 : std::clamp<std::size_t>(h / (4 * kRing), 1, 3 * static_cast<std::size_t>(teams));
  if (scratch.bands.size() < static_cast<std::size_t>(teams))
    scratch.bands.resize(static_cast<std::size_t>(teams));
  for (WarmthScratch::Band& band : scratch.bands) {
    if (band.down.size() >= w) continue;
    band.sums.resize(kRing * w);
    band.counts.resize(kRing * w);
    band.from.resize(kRing);
    band.to.resize(kRing);
    band.down.resize(w);
    band.number.resize(w);
    band.values.resize(w + 2 * kReach);
    band.numbers.resize(w + 2 * kReach);
    band.sixteen.resize(w + 2 * kReach);
    band.spare.resize(w + 2 * kReach);
  }

  const auto down = [&](std::size_t slot, std::int64_t job) {
    const auto index = static_cast<std::size_t>(job);
    const std::size_t first = h * index / bands, last = h * (index + 1) / bands;
    if (first >= last) return;
    WarmthScratch::Band& band = scratch.bands[slot];
    std::fill(band.down.begin(), band.down.begin() + static_cast<std::ptrdiff_t>(w), 0u);
    std::fill(band.number.begin(), band.number.begin() + static_cast<std::ptrdiff_t>(w), 0u);
    std::fill(band.from.begin(), band.from.end(), std::size_t{0});
    std::fill(band.to.begin(), band.to.end(), std::size_t{0});
    const auto enter = [&](std::size_t j) {
      AcrossRow(samples.data() + j * w, w, band, j % kRing);
      AddAcross(band, w, j % kRing, true);
    };
    for (std::size_t j = first > kReach ? first - kReach : 0; j < std::min(first + kReach, h); ++j)
      enter(j);
    for (std::size_t y = first; y < last; ++y) {
      // The row that leaves the window holds the ring row that the entering one takes.
      if (y > first && y > kReach) {
        const std::size_t r = (y - kReach - 1) % kRing;
        AddAcross(band, w, r, false);
        band.from[r] = band.to[r] = 0;
      }
      if (y + kReach < h) enter(y + kReach);
      std::size_t from = w, to = 0;
      for (std::size_t r = 0; r < kRing; ++r) {
        if (band.from[r] == band.to[r]) continue;
        from = std::min(from, band.from[r]);
        to = std::max(to, band.to[r]);
      }
      std::uint8_t* out = warmth.data() + y * w;
      if (from >= to) {
        std::memset(out, 0, w);
      } else {
        std::memset(out, 0, from);
        MeanRow(band.down.data() + from, band.number.data() + from, out + from, to - from);
        std::memset(out + to, 0, w - to);
      }
      if (call != nullptr) call(then, slot, static_cast<std::int64_t>(y));
    }
  };
  runner.Run(static_cast<std::int64_t>(bands), teams, down, 1);
}

}  // namespace keyfade
