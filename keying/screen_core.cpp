#include "keying/screen_core.h"

namespace keyfade {

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void ClearScreenRow(const std::uint8_t* alpha,
                                                              std::uint8_t* clear, std::size_t n) {
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) clear[x] = alpha[x] <= kCoreClear ? 255 : 0;
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void RaiseCoreRow(std::uint8_t* alpha,
                                                            const std::uint8_t* nearClear,
                                                            std::uint8_t* raised, std::size_t n) {
  std::uint8_t* __restrict a = alpha;
  const std::uint8_t* __restrict near = nearClear;
  std::uint8_t* __restrict up = raised;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const std::int32_t v = a[x];
    std::int32_t w = v - kCoreFrom;
    w = w < 0 ? 0 : (w > kCoreRamp ? kCoreRamp : w);
    w = near[x] == 0 ? w : 0;
    a[x] = static_cast<std::uint8_t>(v + ((255 - v) * w + kCoreRamp / 2) / kCoreRamp);
    up[x] = w > 0 ? 1 : 0;
  }
}

}  // namespace keyfade
