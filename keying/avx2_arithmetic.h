#pragma once
// Exact building blocks of the AVX2 code, 8 single lanes or 4 double lanes at a time. Only
// code compiled for AVX2 and FMA includes this (every function carries the target).
//
// Why they give the reference's values:
// - A single-precision add, subtract, multiply or divide of two singles is the exact result
//   rounded once. Rounding the double result to single instead gives the same value, since
//   53 >= 2 * 24 + 2 bits; so wherever the reference rounds a double expression of two singles
//   (or of a single and a byte, or a factor exact in single) to single, one single-precision
//   instruction does it. r / 255.0, d / 255.0, s * 255.0, v * 255.0 and w * factor are of
//   that kind.
// - Division by 255 is a multiplication by the rounded reciprocal followed by one correction
//   with fused multiply-adds (Markstein): q = x * (1/255), r = x - 255 q exactly, q + r / 255.
//   It gives the correctly rounded quotient; a test checks it against division for every
//   single in 0..3 * 255^2 and, in double, for every single in 0..255, the values that occur.
//   Everywhere else the compiler may not contract into fused multiply-adds (switched off for
//   the whole build).
// - The colour conversion's maximum and minimum follow from the bytes, since x / 255 rounded
//   is increasing in x.

#include <immintrin.h>

#include <cstdint>

#define KEYFADE_AVX2 [[gnu::target("avx2,fma"), gnu::always_inline]] inline

namespace keyfade::avx2 {

KEYFADE_AVX2 __m256d Low(__m256 v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
KEYFADE_AVX2 __m256d High(__m256 v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }
KEYFADE_AVX2 __m256 Join(__m256d low, __m256d high) {
  return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
}
KEYFADE_AVX2 __m256d Square(__m256d v) { return _mm256_mul_pd(v, v); }
KEYFADE_AVX2 __m256 Square(__m256 v) { return _mm256_mul_ps(v, v); }

// (dh^2 + ds^2) + dv^2, the order of the HSV measure.
KEYFADE_AVX2 __m256d SumOfSquares(__m256d dh, __m256d ds, __m256d dv) {
  return _mm256_add_pd(_mm256_add_pd(Square(dh), Square(ds)), Square(dv));
}

KEYFADE_AVX2 __m256i LoadBytes(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
KEYFADE_AVX2 __m256i LoadBytes16(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

KEYFADE_AVX2 __m256 DivideBy255(__m256 x) {
  const __m256 c255 = _mm256_set1_ps(255.0f);
  const __m256 reciprocal = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 q = _mm256_mul_ps(x, reciprocal);
  return _mm256_fmadd_ps(_mm256_fnmadd_ps(q, c255, x), reciprocal, q);
}

KEYFADE_AVX2 __m256d DivideBy255(__m256d x) {
  const __m256d c255 = _mm256_set1_pd(255.0);
  const __m256d reciprocal = _mm256_set1_pd(1.0 / 255.0);
  const __m256d q = _mm256_mul_pd(x, reciprocal);
  return _mm256_fmadd_pd(_mm256_fnmadd_pd(q, c255, x), reciprocal, q);
}

// The weighted brightness 0.3 r + 0.59 g + 0.11 b of 8 pixels, as BrightnessOf gives it: for
// every colour that is (30 r + 59 g + 11 b) / 100 rounded once to single precision (a test
// holds the two together for every colour), and the whole number divides as DivideBy255 does.
KEYFADE_AVX2 __m256 BrightnessOf(__m256i r, __m256i g, __m256i b) {
  const __m256 n =
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(30.0f), _mm256_cvtepi32_ps(r)),
                                  _mm256_mul_ps(_mm256_set1_ps(59.0f), _mm256_cvtepi32_ps(g))),
                    _mm256_mul_ps(_mm256_set1_ps(11.0f), _mm256_cvtepi32_ps(b)));
  const __m256 reciprocal = _mm256_set1_ps(1.0f / 100.0f);
  const __m256 q = _mm256_mul_ps(n, reciprocal);
  return _mm256_fmadd_ps(_mm256_fnmadd_ps(q, _mm256_set1_ps(100.0f), n), reciprocal, q);
}

struct ScaledSv {
  __m256 saturation, value;
};

// S' and V' of 8 pixels from their largest and smallest bytes.
KEYFADE_AVX2 ScaledSv ScaledSvOf(__m256i r, __m256i g, __m256i b) {
  const __m256 c255 = _mm256_set1_ps(255.0f);
  const __m256i largest = _mm256_max_epi32(_mm256_max_epi32(r, g), b);
  const __m256i smallest = _mm256_min_epi32(_mm256_min_epi32(r, g), b);
  const __m256 mx = DivideBy255(_mm256_cvtepi32_ps(largest));
  const __m256 mn = DivideBy255(_mm256_cvtepi32_ps(smallest));
  const __m256 delta = _mm256_sub_ps(mx, mn);
  // Black divides 0 by 0; its lanes are replaced by 0, as the conversion's own test does.
  const __m256 s = _mm256_andnot_ps(_mm256_cmp_ps(mx, _mm256_setzero_ps(), _CMP_EQ_OQ),
                                    _mm256_div_ps(delta, mx));
  // (x / 255 rounded) * 255 rounded is x again for every byte x, so V' is the largest byte.
  return {_mm256_mul_ps(s, c255), _mm256_cvtepi32_ps(largest)};
}

// An estimate of S' and V' of 8 pixels: V' is the largest byte itself (see ScaledSvOf), and
// S' is taken as 255 (largest - smallest) / largest, rounded once. Over every pair of bytes,
// that lies within 3.1e-5 of S'.
KEYFADE_AVX2 ScaledSv EstimatedSvOf(__m256i r, __m256i g, __m256i b) {
  const __m256i largest = _mm256_max_epi32(_mm256_max_epi32(r, g), b);
  const __m256i smallest = _mm256_min_epi32(_mm256_min_epi32(r, g), b);
  const __m256 mx = _mm256_cvtepi32_ps(largest);
  const __m256 spread = _mm256_cvtepi32_ps(
      _mm256_mullo_epi32(_mm256_sub_epi32(largest, smallest), _mm256_set1_epi32(255)));
  // Black divides 0 by 0; its lanes are replaced by 0.
  const __m256 s = _mm256_andnot_ps(_mm256_cmp_ps(mx, _mm256_setzero_ps(), _CMP_EQ_OQ),
                                    _mm256_div_ps(spread, mx));
  return {s, mx};
}

// H' = h / 360 * 255 in double, divided first. The division is a multiplication with one
// fused correction, as DivideBy255 is; a test holds the result against the reference for the
// hue of every colour.
KEYFADE_AVX2 __m256d ScaleHue(__m256d h) {
  const __m256d c360 = _mm256_set1_pd(360.0);
  const __m256d reciprocal = _mm256_set1_pd(1.0 / 360.0);
  const __m256d q = _mm256_mul_pd(h, reciprocal);
  const __m256d quotient = _mm256_fmadd_pd(_mm256_fnmadd_pd(q, c360, h), reciprocal, q);
  return _mm256_mul_pd(quotient, _mm256_set1_pd(255.0));
}

// RGB_To_HSV's hue for 8 pixels, scaled to H', with the conversion's tests in its order.
KEYFADE_AVX2 __m256 ScaledHueOf(__m256i r, __m256i g, __m256i b) {
  const __m256 red = DivideBy255(_mm256_cvtepi32_ps(r));
  const __m256 green = DivideBy255(_mm256_cvtepi32_ps(g));
  const __m256 blue = DivideBy255(_mm256_cvtepi32_ps(b));
  const __m256 mx = _mm256_max_ps(_mm256_max_ps(red, green), blue);
  const __m256 mn = _mm256_min_ps(_mm256_min_ps(red, green), blue);
  const __m256 delta = _mm256_sub_ps(mx, mn);
  const __m256 redLargest = _mm256_cmp_ps(mx, red, _CMP_EQ_OQ);
  const __m256 greenLargest = _mm256_andnot_ps(redLargest, _mm256_cmp_ps(mx, green, _CMP_EQ_OQ));
  // Numerator and offset of the branch each lane takes: blue's, unless green's, unless red's.
  __m256 numerator = _mm256_sub_ps(red, green);
  numerator = _mm256_blendv_ps(numerator, _mm256_sub_ps(blue, red), greenLargest);
  numerator = _mm256_blendv_ps(numerator, _mm256_sub_ps(green, blue), redLargest);
  const __m256 offset = _mm256_blendv_ps(_mm256_set1_ps(4.0f), _mm256_set1_ps(2.0f), greenLargest);
  const __m256 quotient = _mm256_div_ps(numerator, delta);
  // The red branch adds no offset.
  const __m256 sector = _mm256_blendv_ps(_mm256_add_ps(quotient, offset), quotient, redLargest);
  __m256 h = _mm256_mul_ps(_mm256_set1_ps(60.0f), sector);
  const __m256 negative = _mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LT_OQ);
  h = _mm256_blendv_ps(h, _mm256_add_ps(h, _mm256_set1_ps(360.0f)), negative);
  // Greys (delta 0) have hue 0; their lanes divided 0 by 0 above.
  h = _mm256_andnot_ps(_mm256_cmp_ps(delta, _mm256_setzero_ps(), _CMP_EQ_OQ), h);
  return Join(ScaleHue(Low(h)), ScaleHue(High(h)));
}

}  // namespace keyfade::avx2
