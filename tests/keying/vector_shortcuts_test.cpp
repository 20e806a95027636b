// The vector kernels' two shortcuts, held against the reference for every single-precision
// value that can reach them. They divide by 255 with a multiplication and one fused
// correction: distances and bytes (0 to 3 * 255^2) in single precision, alpha values (0 to
// 255) in double. And they round a single-precision estimate of the curve where it lies far
// from a midpoint: alpha values 0 to 255. What the passes keep per pixel (hue, saturation,
// brightness) is held against the reference for every colour, and RGB difference in whole
// numbers for every distance and factor it takes; HSV difference's cheaper estimate for every
// such factor on a sample of colours.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "keying/alpha_pass.h"
#include "keying/avx2_kernel.h"
#include "keying/avx2_pixel_measures.h"
#include "keying/key_distance.h"
#include "keying/smooth_ramp.h"
#include "tests/keying/plane_views.h"

#ifndef KEYFADE_FULL_SWEEP
#define KEYFADE_FULL_SWEEP 1
#endif

namespace keyfade {
namespace {

// Every bit pattern from 0 to that of `last` (a stride of them in the sample build).
template <typename Result, typename Fast, typename Reference>
std::int64_t CountMismatches(float last, Fast fast, Reference reference) {
  constexpr std::uint32_t kBlock = 1 << 16;
  const std::uint32_t stride = KEYFADE_FULL_SWEEP ? 1 : 997;
  const std::uint32_t end = std::bit_cast<std::uint32_t>(last) + 1;
  const std::int64_t blocks = (std::int64_t{end} + kBlock - 1) / kBlock;
  std::int64_t mismatches = 0;
#pragma omp parallel for schedule(static) reduction(+ : mismatches)
  for (std::int64_t block = 0; block < blocks; ++block) {
    std::vector<float> x;
    for (std::uint64_t bits = block * kBlock;
         bits < std::min<std::uint64_t>(end, (block + 1) * kBlock); bits += stride) {
      x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    std::vector<Result> q(x.size());
    fast(x.data(), q.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) mismatches += q[i] != reference(x[i]);
  }
  return mismatches;
}

TEST(VectorShortcuts, DivisionBy255IsExactForEveryValueThatOccurs) {
  if (!Avx2Available()) GTEST_SKIP() << "no AVX2 and FMA here";
  const auto single = [](const float* x, float* q, std::size_t n) { DivideBy255Avx2(x, q, n); };
  const auto twice = [](const float* x, double* q, std::size_t n) { DivideBy255Avx2(x, q, n); };
  EXPECT_EQ(CountMismatches<float>(3.0f * 255 * 255, single, [](float x) { return x / 255.0f; }),
            0);
  EXPECT_EQ(CountMismatches<double>(255.0f, twice, [](float x) { return double{x} / 255.0; }), 0);
}

TEST(VectorShortcuts, CurvedByteIsExactForEveryValueThatOccurs) {
  if (!Avx2Available()) GTEST_SKIP() << "no AVX2 and FMA here";
  const auto reference = [](float w) {
    return static_cast<std::uint8_t>(
        std::nearbyint(static_cast<float>(SmoothRamp(0, 255, w) * 255.0)));
  };
  EXPECT_EQ(CountMismatches<std::uint8_t>(255.0f, CurvedBytesAvx2, reference), 0);
}

// The hue, saturation and brightness of every colour (a stride of them in the sample build),
// bit for bit.
TEST(VectorShortcuts, PixelMeasuresAreExactForEveryColour) {
  if (!Avx2Available()) GTEST_SKIP() << "no AVX2 and FMA here";
  const std::int64_t stride = KEYFADE_FULL_SWEEP ? 1 : 61;
  std::int64_t mismatches[3] = {};
#pragma omp parallel for schedule(static) reduction(+ : mismatches[:3])
  for (std::int64_t rg = 0; rg < 65536; rg += stride) {
    // One run per red and green: every blue, and a length that ends in a partial block.
    std::uint8_t r[256], g[256], b[256];
    for (int i = 0; i < 256; ++i) {
      r[i] = static_cast<std::uint8_t>(rg & 255);
      g[i] = static_cast<std::uint8_t>(rg >> 8);
      b[i] = static_cast<std::uint8_t>(i);
    }
    float hue[256], saturation[256], brightness[256];
    ScaledHuesAvx2(r, g, b, hue, 253);
    ScaledHuesAvx2(r + 253, g + 253, b + 253, hue + 253, 3);
    ScaledSaturationsAvx2(r, g, b, saturation, 256);
    BrightnessesAvx2(r, g, b, brightness, 255);
    BrightnessesAvx2(r + 255, g + 255, b + 255, brightness + 255, 1);
    for (int i = 0; i < 256; ++i) {
      const ScaledHsv hsv = ScaledHsvOf(r[i], g[i], b[i]);
      mismatches[0] +=
          std::bit_cast<std::uint32_t>(hue[i]) != std::bit_cast<std::uint32_t>(hsv.hue);
      mismatches[1] += std::bit_cast<std::uint32_t>(saturation[i]) !=
                       std::bit_cast<std::uint32_t>(hsv.saturation);
      mismatches[2] += std::bit_cast<std::uint32_t>(brightness[i]) !=
                       std::bit_cast<std::uint32_t>(BrightnessOf(r[i], g[i], b[i]));
    }
  }
  EXPECT_EQ(mismatches[0], 0) << "hues";
  EXPECT_EQ(mismatches[1], 0) << "saturations";
  EXPECT_EQ(mismatches[2], 0) << "brightnesses";
}

// One colour for each squared distance from black that occurs (every distance between two
// colours is one of these), with the curve off and every factor from 0 to 254.
TEST(VectorShortcuts, WholeNumberRgbDifferenceIsExactForEveryDistanceAndFactor) {
  constexpr std::int32_t kLargest = 3 * 255 * 255;
  std::vector<std::int32_t> colourOf(kLargest + 1, -1);
  for (std::int32_t r = 0; r < 256; ++r) {
    for (std::int32_t g = 0; g < 256; ++g) {
      for (std::int32_t b = 0; b < 256; ++b) colourOf[r * r + g * g + b * b] = r | g << 8 | b << 16;
    }
  }
  std::vector<std::int32_t> colours;
  for (std::int32_t c : colourOf) {
    if (c >= 0) colours.push_back(c);
  }
  const auto columns = static_cast<std::uint32_t>(colours.size());
  ChannelPlane r(columns, 1), g(columns, 1), b(columns, 1), expected(columns, 1),
      actual(columns, 1);
  for (std::uint32_t i = 0; i < columns; ++i) {
    r.data()[i] = static_cast<std::uint8_t>(colours[i]);
    g.data()[i] = static_cast<std::uint8_t>(colours[i] >> 8);
    b.data()[i] = static_cast<std::uint8_t>(colours[i] >> 16);
  }
  AlphaPass pass(r, g, b, static_cast<std::int32_t>(columns) - 1, 0);
  for (std::int32_t factor = 0; factor <= 254; ++factor) {
    const PassSettings s{KeyType::RgbDifference, {0, 0, 0}, factor, false};
    BuildAlphaPlane(s, r, g, b, expected, static_cast<std::int32_t>(columns) - 1, 0);
    pass.Run(s, actual);
    ASSERT_EQ(std::memcmp(expected.data(), actual.data(), columns), 0) << "factor " << factor;
  }
}

// With the curve off and a factor from 0 to 254, the HSV estimate takes a saturation that is
// not exact; every such factor, a sample of colours and keys near and far from them.
TEST(VectorShortcuts, HsvEstimateHoldsForEveryFactorWithoutTheCurve) {
  const test::ColourPlanes p = test::PlanesOfColours(test::SampleColours(1 << 15, 777), 509);
  AlphaPass pass(p.r, p.g, p.b, p.maxX, p.maxY);
  ChannelPlane expected(p.r.columns(), p.r.rows()), actual(p.r.columns(), p.r.rows());
  const KeyColor keys[] = {{40, 190, 70}, {255, 0, 0}, {3, 3, 4}};
  for (const KeyColor& key : keys) {
    for (std::int32_t factor = 0; factor <= 254; ++factor) {
      const PassSettings s{KeyType::HsvDifference, key, factor, false};
      BuildAlphaPlane(s, p.r, p.g, p.b, expected, p.maxX, p.maxY);
      pass.Run(s, actual, 1);
      ASSERT_EQ(std::memcmp(expected.data(), actual.data(), expected.size()), 0)
          << "key " << key.red << "," << key.green << "," << key.blue << " factor " << factor;
    }
  }
}

}  // namespace
}  // namespace keyfade
