#include "keying/unmix.h"

#include <algorithm>
#include <cstring>

namespace keyfade {

// Blocks of pixels: a block without a partly transparent pixel (most of an image's) is passed
// over, and the others are unmixed in vectors, each lane by UnmixedChannel. Also built for
// AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void UnmixRow(std::uint8_t* const c[3],
                                                        const float* const p[3],
                                                        const std::uint8_t* alpha,
                                                        std::uint8_t* changed, std::size_t n) {
  constexpr std::size_t kBlock = 32;
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t count = std::min(kBlock, n - from);
    const std::uint8_t* __restrict a = alpha + from;
    std::uint8_t* __restrict out = changed + from;
    std::uint8_t any = 0;
#pragma omp simd reduction(| : any)
    for (std::size_t x = 0; x < count; ++x) {
      out[x] = a[x] != 0 && a[x] != 255 ? 1 : 0;
      any |= out[x];
    }
    if (any == 0) continue;
    for (int k = 0; k < 3; ++k) {
      std::uint8_t* __restrict colour = c[k] + from;
      const float* __restrict plate = p[k] + from;
#pragma omp simd
      for (std::size_t x = 0; x < count; ++x) {
        // UnmixedChannel's steps, written so that the compiler makes vector code of them. Alpha
        // 0 and 255 keep the colour; 0 divides by 255, so that every lane is finite.
        const float opacity = static_cast<float>(a[x]);
        const float by = opacity == 0.0f ? 255.0f : opacity;
        const float f = plate[x] + (static_cast<float>(colour[x]) - plate[x]) * 255.0f / by;
        const float low = f < 0.0f ? 0.0f : f;
        const float held = low > 255.0f ? 255.0f : low;
        const auto unmixed = static_cast<std::int32_t>(held + 0.5f);
        colour[x] = static_cast<std::uint8_t>(out[x] != 0 ? unmixed : colour[x]);
      }
    }
  }
}

}  // namespace keyfade
