// The vector kernels divide by 255 with a multiplication and one fused correction. This holds
// it against true division for every single-precision value that can reach it: distances and
// bytes (0 to 3 * 255^2) in single precision, and alpha values (0 to 255) in double.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "keying/avx2_kernel.h"

#ifndef KEYFADE_FULL_SWEEP
#define KEYFADE_FULL_SWEEP 1
#endif

namespace keyfade {
namespace {

// Every bit pattern from 0 to that of `last` (a stride of them in the sample build).
template <typename Quotient, typename TrueQuotient>
std::int64_t CountMismatches(float last, TrueQuotient trueQuotient) {
  constexpr std::uint32_t kBlock = 1 << 16;
  const std::uint32_t stride = KEYFADE_FULL_SWEEP ? 1 : 997;
  const std::uint32_t end = std::bit_cast<std::uint32_t>(last) + 1;
  const std::int64_t blocks = (std::int64_t{end} + kBlock - 1) / kBlock;
  std::int64_t mismatches = 0;
#pragma omp parallel for schedule(static) reduction(+ : mismatches)
  for (std::int64_t block = 0; block < blocks; ++block) {
    std::vector<float> x;
    for (std::uint64_t bits = block * kBlock; bits < std::min<std::uint64_t>(end, (block + 1) * kBlock);
         bits += stride) {
      x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    std::vector<Quotient> q(x.size());
    DivideBy255Avx2(x.data(), q.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) mismatches += q[i] != trueQuotient(x[i]);
  }
  return mismatches;
}

TEST(DivideBy255, IsDivisionForEveryValueThatOccurs) {
  if (!Avx2Available()) GTEST_SKIP() << "no AVX2 and FMA here";
  EXPECT_EQ(CountMismatches<float>(3.0f * 255 * 255, [](float x) { return x / 255.0f; }), 0);
  EXPECT_EQ(CountMismatches<double>(255.0f, [](float x) { return double{x} / 255.0; }), 0);
}

}  // namespace
}  // namespace keyfade
