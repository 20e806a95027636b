#include "bench/baseline_pass.h"

#include <algorithm>

namespace keyfade::bench {

void BaselinePass(const ChannelPlane& r, const ChannelPlane& g, const ChannelPlane& b,
                  ChannelPlane& a, int threads) {
  constexpr std::int64_t kChunk = 16384;  // the keying pass's work item
  const auto n = static_cast<std::int64_t>(a.size());
  const std::uint8_t *pr = r.data(), *pg = g.data(), *pb = b.data();
  std::uint8_t* pa = a.data();
  const std::int64_t chunks = (n + kChunk - 1) / kChunk;
#pragma omp parallel for num_threads(threads) schedule(dynamic)
  for (std::int64_t c = 0; c < chunks; ++c) {
    const std::int64_t end = std::min(n, (c + 1) * kChunk);
    // Vectorised, as any fair baseline is (-O2 alone leaves this loop scalar).
#pragma omp simd
    for (std::int64_t i = c * kChunk; i < end; ++i) {
      pa[i] = static_cast<std::uint8_t>((pr[i] + pg[i] + pb[i]) >> 2);
    }
  }
}

void InterleavedBaselinePass(std::uint8_t* rgba, std::size_t pixels, int threads) {
  constexpr std::int64_t kChunk = 16384;
  const auto n = static_cast<std::int64_t>(pixels);
  const std::int64_t chunks = (n + kChunk - 1) / kChunk;
#pragma omp parallel for num_threads(threads) schedule(dynamic)
  for (std::int64_t c = 0; c < chunks; ++c) {
    const std::int64_t end = std::min(n, (c + 1) * kChunk);
    // Whole pixels as 32-bit words (little-endian: R in the low byte), which vectorises.
    auto* words = reinterpret_cast<std::uint32_t*>(rgba);
#pragma omp simd
    for (std::int64_t i = c * kChunk; i < end; ++i) {
      const std::uint32_t v = words[i];
      const std::uint32_t a = ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) >> 2;
      words[i] = (v & 0x00FFFFFFu) | (a << 24);
    }
  }
}

}  // namespace keyfade::bench
