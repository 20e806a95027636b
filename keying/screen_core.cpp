#include "keying/screen_core.h"

namespace keyfade {

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void ClearScreenRow(const std::uint8_t* alpha,
                                                              std::uint8_t* clear, std::size_t n) {
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) clear[x] = alpha[x] <= kCoreClear ? 255 : 0;
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
namespace {

// The raised alpha of a pixel of alpha v where no clear screen is near, and whether it rose.
[[gnu::always_inline]] inline std::int32_t Raised(std::int32_t v, bool clearNear, bool& rose) {
  std::int32_t w = v - kCoreFrom;
  w = w < 0 ? 0 : (w > kCoreRamp ? kCoreRamp : w);
  w = clearNear ? 0 : w;
  rose = w > 0;
  return v + ((255 - v) * w + kCoreRamp / 2) / kCoreRamp;
}

}  // namespace

[[gnu::target_clones("avx2", "default")]] void RaiseCoreRow(std::uint8_t* alpha,
                                                            const std::uint8_t* nearClear,
                                                            std::uint8_t* raised, std::size_t n) {
  std::uint8_t* __restrict a = alpha;
  const std::uint8_t* __restrict near = nearClear;
  std::uint8_t* __restrict up = raised;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    bool rose = false;
    a[x] = static_cast<std::uint8_t>(Raised(a[x], near[x] != 0, rose));
    up[x] = rose ? 1 : 0;
  }
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void CoreMarksRow(const std::uint8_t* alpha,
                                                            const std::uint8_t* nearClear,
                                                            std::uint8_t* raised, std::size_t n) {
  const std::uint8_t* __restrict a = alpha;
  const std::uint8_t* __restrict near = nearClear;
  std::uint8_t* __restrict up = raised;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) up[x] = (near[x] == 0) & (a[x] > kCoreFrom) ? 1 : 0;
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void RaiseCoreOfHueRow(
    std::uint8_t* alpha, const std::uint8_t* nearClear, const std::uint8_t* own,
    const std::uint8_t* hue, std::uint8_t* raised, std::size_t n) {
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
    const std::int32_t v = Raised(a[x], (ofTheHue & !flatNear) | (near[x] != 0), rose);
    a[x] = static_cast<std::uint8_t>(rose & ofTheHue & flatNear ? 255 : v);
    up[x] = rose ? 1 : 0;
  }
}

}  // namespace keyfade
