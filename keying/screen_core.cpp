#include "keying/screen_core.h"

#include <cstring>

#include "keying/disc_min_max.h"

namespace keyfade {

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void ClearScreenRow(const std::uint8_t* alpha,
                                                              std::uint8_t clearest,
                                                              std::uint8_t* clear, std::size_t n) {
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) clear[x] = alpha[x] <= clearest ? 255 : 0;
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void ClearDistanceRow(const std::uint8_t* alpha,
                                                                std::uint8_t clearest,
                                                                std::uint8_t* distance,
                                                                std::size_t n) {
  const auto reach = static_cast<std::size_t>(kCoreReach);
  const std::uint8_t* __restrict a = alpha;
  std::uint8_t* __restrict out = distance;
  // The ends, where a neighbour may lie outside the row, pixel by pixel.
  const auto end = [&](std::size_t x) {
    std::uint8_t d = kCoreReach + 1;
    for (std::size_t s = reach + 1; s-- > 0;) {
      const bool left = x >= s && a[x - s] <= clearest;
      const bool right = x + s < n && a[x + s] <= clearest;
      d = left || right ? static_cast<std::uint8_t>(s) : d;
    }
    out[x] = d;
  };
  if (n <= 2 * reach) {
    for (std::size_t x = 0; x < n; ++x) end(x);
    return;
  }
  // Rows of clear screen alone, or of none, are most rows of most shots.
  std::uint8_t anyClear = 0, anyKept = 0;
#pragma omp simd reduction(| : anyClear, anyKept)
  for (std::size_t x = 0; x < n; ++x) {
    anyClear |= static_cast<std::uint8_t>(a[x] <= clearest);
    anyKept |= static_cast<std::uint8_t>(a[x] > clearest);
  }
  if (anyKept == 0 || anyClear == 0) {
    std::memset(out, anyKept == 0 ? 0 : kCoreReach + 1, n);
    return;
  }
  for (std::size_t x = 0; x < reach; ++x) end(x);
  for (std::size_t x = n - reach; x < n; ++x) end(x);
    // The inside: one pass for each distance, the farthest first, so that the nearest wins.
#pragma omp simd
  for (std::size_t x = reach; x < n - reach; ++x) out[x] = kCoreReach + 1;
  for (std::size_t s = reach + 1; s-- > 0;) {
#pragma omp simd
    for (std::size_t x = reach; x < n - reach; ++x) {
      const bool clear = (a[x - s] <= clearest) | (a[x + s] <= clearest);
      out[x] = clear ? static_cast<std::uint8_t>(s) : out[x];
    }
  }
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void NearClearRow(
    const std::uint8_t* const distance[2 * kCoreReach + 1], std::uint8_t* nearClear,
    std::size_t n) {
  std::uint8_t* __restrict out = nearClear;
  // The row itself first: where it is clear screen alone, as most rows of most shots are,
  // the rest cannot add to it.
  const std::uint8_t* __restrict own = distance[kCoreReach];
  std::uint8_t far = 0;
#pragma omp simd reduction(| : far)
  for (std::size_t x = 0; x < n; ++x) {
    out[x] = own[x] <= kCoreReach ? 255 : 0;
    far |= static_cast<std::uint8_t>(own[x] > kCoreReach);
  }
  if (far == 0) return;
  for (std::int32_t dy = -kCoreReach; dy <= kCoreReach; ++dy) {
    const std::uint8_t* __restrict row = distance[dy + kCoreReach];
    if (row == nullptr || dy == 0) continue;
    const auto half = static_cast<std::uint8_t>(DiscHalfWidth(kCoreReach, dy));
#pragma omp simd
    for (std::size_t x = 0; x < n; ++x) out[x] = row[x] <= half ? 255 : out[x];
  }
}

namespace {

// The raised alpha of a pixel of alpha v where no clear screen is near, and whether it rose.
// In 16 bits, which hold every step ((255 - v) w + kCoreRamp / 2 is at most 16352), so that
// the vectors take 16 pixels at a time.
[[gnu::always_inline]] inline std::uint16_t Raised(std::uint16_t v, bool clearNear,
                                                   std::uint16_t from, bool& rose) {
  const std::uint16_t above = v > from ? static_cast<std::uint16_t>(v - from) : 0;
  std::uint16_t w = above > kCoreRamp ? static_cast<std::uint16_t>(kCoreRamp) : above;
  w = clearNear ? 0 : w;
  rose = w > 0;
  const auto up = static_cast<std::uint16_t>((255 - v) * w + kCoreRamp / 2);
  return static_cast<std::uint16_t>(v + up / kCoreRamp);
}

}  // namespace

[[gnu::target_clones("avx2", "default")]] void RaiseCoreRow(std::uint8_t* alpha,
                                                            const std::uint8_t* nearClear,
                                                            const CoreLevels& levels,
                                                            std::uint8_t* raised, std::size_t n) {
  const std::uint16_t from = levels.from;
  std::uint8_t* __restrict a = alpha;
  const std::uint8_t* __restrict near = nearClear;
  std::uint8_t* __restrict up = raised;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    bool rose = false;
    a[x] = static_cast<std::uint8_t>(Raised(a[x], near[x] != 0, from, rose));
    up[x] = rose ? 1 : 0;
  }
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void CoreMarksRow(const std::uint8_t* alpha,
                                                            const std::uint8_t* nearClear,
                                                            const CoreLevels& levels,
                                                            std::uint8_t* raised, std::size_t n) {
  const std::uint8_t from = levels.from;
  const std::uint8_t* __restrict a = alpha;
  const std::uint8_t* __restrict near = nearClear;
  std::uint8_t* __restrict up = raised;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) up[x] = (near[x] == 0) & (a[x] > from) ? 1 : 0;
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void RaiseCoreOfHueRow(
    std::uint8_t* alpha, const std::uint8_t* nearClear, const std::uint8_t* own,
    const std::uint8_t* hue, const CoreLevels& levels, std::uint8_t* raised, std::size_t n) {
  const std::uint16_t from = levels.from;
  std::uint8_t* __restrict a = alpha;
  const std::uint8_t* __restrict near = nearClear;
  const std::uint8_t* __restrict screenHue = own;
  const std::uint8_t* __restrict subject = hue;
  std::uint8_t* __restrict up = raised;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    // Bitwise, not short-circuit, tests: the loop stays vector code.
    const bool ofTheHue = screenHue[x] > 0, flatNear = subject[x] > 0;
    bool rose = false;
    const std::uint16_t v = Raised(a[x], (ofTheHue & !flatNear) | (near[x] != 0), from, rose);
    a[x] = static_cast<std::uint8_t>(rose & ofTheHue & flatNear ? 255 : v);
    up[x] = rose ? 1 : 0;
  }
}

}  // namespace keyfade
