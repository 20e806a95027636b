#include "keying/spill.h"

namespace keyfade {

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void LimitSpill(std::uint8_t* const c[3],
                                                          const ScreenChannels& channels,
                                                          const std::uint8_t* alpha,
                                                          const std::uint8_t* keep,
                                                          std::uint8_t* changed, std::size_t n) {
  std::uint8_t* __restrict screen = c[channels.screen];
  const std::uint8_t* __restrict first = c[channels.first];
  const std::uint8_t* __restrict second = c[channels.second];
  const std::uint8_t* __restrict a = alpha;
  const std::uint8_t* __restrict held = keep;
  std::uint8_t* __restrict out = changed;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint8_t other = first[x] > second[x] ? first[x] : second[x];
    // Bitwise, not short-circuit, tests: the loop stays vector code.
    const bool limit = (a[x] != 0) & (held[x] == 0) & (screen[x] > other);
    screen[x] = limit ? other : screen[x];
    out[x] = static_cast<std::uint8_t>(out[x] | static_cast<std::uint8_t>(limit));
  }
}

}  // namespace keyfade
