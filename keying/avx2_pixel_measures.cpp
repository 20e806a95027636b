/*
 * Works out one float per pixel, a hue, a saturation or a brightness, from separate r, g and b
 * bytes. The three loops have one shape: whole groups of eight pixels, then the remainder one at a
 * time through the same arithmetic, so that a pixel's value does not depend on its place in the
 * run. PixelMeasuresFor chooses among them by key type and hands back a function pointer.
 */
#include "keying/avx2_pixel_measures.h"

#include <cstring>

#include "keying/avx2_arithmetic.h"
#include "keying/key_distance.h"

namespace keyfade {

using namespace avx2;

[[gnu::target("avx2,fma")]] void ScaledHuesAvx2(const std::uint8_t* r, const std::uint8_t* g,
                                                const std::uint8_t* b, float* hue, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(hue + i, ScaledHueOf(LoadBytes(r + i), LoadBytes(g + i), LoadBytes(b + i)));
  }
  // The last n mod 8 pixels, each copied into all eight lanes and read back from the lowest. With
  // n = 19 the loop above stops at i = 16 and this one does 16, 17 and 18; another full step would
  // store past hue + n.
  for (; i < n; ++i) {
    const __m256 one =
        ScaledHueOf(_mm256_set1_epi32(r[i]), _mm256_set1_epi32(g[i]), _mm256_set1_epi32(b[i]));
    hue[i] = _mm256_cvtss_f32(one);
  }
}

[[gnu::target("avx2,fma")]] void ScaledSaturationsAvx2(const std::uint8_t* r, const std::uint8_t* g,
                                                       const std::uint8_t* b, float* saturation,
                                                       std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(saturation + i,
                     ScaledSvOf(LoadBytes(r + i), LoadBytes(g + i), LoadBytes(b + i)).saturation);
  }
  for (; i < n; ++i) {
    const ScaledSv one =
        ScaledSvOf(_mm256_set1_epi32(r[i]), _mm256_set1_epi32(g[i]), _mm256_set1_epi32(b[i]));
    saturation[i] = _mm256_cvtss_f32(one.saturation);
  }
}

[[gnu::target("avx2,fma")]] void BrightnessesAvx2(const std::uint8_t* r, const std::uint8_t* g,
                                                  const std::uint8_t* b, float* brightness,
                                                  std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(brightness + i,
                     BrightnessOf(LoadBytes(r + i), LoadBytes(g + i), LoadBytes(b + i)));
  }
  for (; i < n; ++i) {
    brightness[i] = _mm256_cvtss_f32(
        BrightnessOf(_mm256_set1_epi32(r[i]), _mm256_set1_epi32(g[i]), _mm256_set1_epi32(b[i])));
  }
}

PixelMeasuresFill PixelMeasuresFor(KeyType type) {
  switch (type) {
    case KeyType::HsvDifference:
    case KeyType::HDifference:
      return ScaledHuesAvx2;
    case KeyType::SDifference:
      return ScaledSaturationsAvx2;
    case KeyType::VDifference:
      return BrightnessesAvx2;
    default:
      return nullptr;
  }
}

}  // namespace keyfade
