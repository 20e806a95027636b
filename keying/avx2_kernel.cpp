#include "keying/avx2_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "keying/avx2_arithmetic.h"
#include "keying/portable_kernel.h"

// Why these instructions give the reference's bytes: see keying/avx2_arithmetic.h for the
// arithmetic. The pass keeps the hue, the saturation and the brightness of every pixel (they
// are not cheap to repeat exactly) and hands in what a type needs. Where the reference keeps
// double inside a step (squares and their sums, the curve), the exact paths here use 4-lane
// double instructions in the same order; the fast paths estimate in single precision and fall
// back to the exact path near a rounding midpoint (see kMargin).

namespace keyfade {
namespace {

using namespace avx2;

struct KeyVectors {
  __m256i red16, green16, blue16;
  __m256i factor16;  // the factor in 16-bit lanes, for whole-number RGB difference
  __m256d hue, saturation, value, brightness;
  __m256 hueSingle, saturationSingle, valueSingle, brightnessSingle;
  __m256 factor;
  __m256 factorOver255;  // rounded: for estimates only
};

// SmoothRamp(0, 255, x) * 255 for x in 0..255, in double. At x = 255 the cubic gives exactly
// 1, as the ramp's upper branch does; nothing here lies below 0 or is not a number.
KEYFADE_AVX2 __m256d Curve(__m256d x) {
  const __m256d c255 = _mm256_set1_pd(255.0);
  const __m256d t = DivideBy255(x);
  const __m256d cubic =
      _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(3.0), _mm256_mul_pd(_mm256_set1_pd(2.0), t)),
                    _mm256_mul_pd(t, t));
  return _mm256_mul_pd(cubic, c255);
}

// Estimates and how far they may be trusted. A single-precision estimate of the curve lies
// within 2.5e-4 of the exact value (a handful of roundings of a value at most 255, each 2^-24
// relative). An estimate of w (steps 1 to 5) from a distance estimated in single precision
// lies within 2e-4 of the exact w: the distance, the factor over 255 (rounded once) and the
// product each add at most 2^-24 relative error per operation, about 10 in all, on a value
// limited to 255; a slope of at most 1.5 carries that through the curve. So an estimate rounds to
// the exact byte unless it lies within 5e-4 of a midpoint k + 1/2; a group of 8 with any lane
// within kMargin of one (about 1 group in 30 to 70) is worked out exactly instead. Tests hold the
// curve against the reference for every single from 0 to 255, and whole passes against the plain
// loop for every colour.
constexpr float kMargin = 1.0f / 512;

KEYFADE_AVX2 bool NearMidpoint(__m256 estimate) {
  const __m256 offset = _mm256_sub_ps(
      estimate, _mm256_round_ps(estimate, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  const __m256 near = _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), offset),
                                    _mm256_set1_ps(0.5f - kMargin), _CMP_GT_OQ);
  return _mm256_movemask_ps(near) != 0;
}

KEYFADE_AVX2 __m256 CurveEstimate(__m256 w) {
  const __m256 t = _mm256_mul_ps(w, _mm256_set1_ps(1.0f / 255.0f));
  const __m256 cubic = _mm256_mul_ps(
      _mm256_fnmadd_ps(_mm256_set1_ps(2.0f), t, _mm256_set1_ps(3.0f)), _mm256_mul_ps(t, t));
  return _mm256_mul_ps(cubic, _mm256_set1_ps(255.0f));
}

// The curved alpha byte of 8 exact values w in 0..255, as int32 lanes.
KEYFADE_AVX2 __m256i CurvedByte(__m256 w) {
  const __m256 estimate = CurveEstimate(w);
  if (!NearMidpoint(estimate)) return _mm256_cvtps_epi32(estimate);
  return _mm256_cvtps_epi32(Join(Curve(Low(w)), Curve(High(w))));
}

// How a run maps w: with the curve or without, whether the factor may be negative, and whether
// it has no curve and a factor from 0 to 254, where RGB difference works in whole numbers and
// the HSV estimate takes a cheaper saturation (see EstimatedDistanceOf).
struct Mode {
  bool curve;
  bool negativeFactor;
  bool smallFactor = false;
};

// Steps 3 to 5 of AlphaFromDistance (see its header), from w of step 2: 255 - |limited(w)|.
template <Mode M>
KEYFADE_AVX2 __m256 LimitedAlpha(__m256 w) {
  const __m256 c255 = _mm256_set1_ps(255.0f);
  if constexpr (!M.negativeFactor) {
    // Distances here are finite and never negative, so with a factor of 0 or more w is +0 or
    // more and never NaN: the limits and the absolute value come down to one minimum.
    return _mm256_sub_ps(c255, _mm256_min_ps(w, c255));
  } else {
    const __m256 minus255 = _mm256_set1_ps(-255.0f);
    // Compare and blend rather than min and max: a NaN passes the upper limit and the lower
    // limit (not greater or equal, unordered) turns it into -255.
    __m256 limited = _mm256_blendv_ps(w, c255, _mm256_cmp_ps(w, c255, _CMP_GT_OQ));
    limited = _mm256_blendv_ps(limited, minus255, _mm256_cmp_ps(limited, minus255, _CMP_NGE_UQ));
    return _mm256_sub_ps(c255, _mm256_andnot_ps(_mm256_set1_ps(-0.0f), limited));
  }
}

// Steps 1 to 5: w = d / 255 * factor, exactly, then limited.
template <Mode M>
KEYFADE_AVX2 __m256 LinearAlpha(__m256 d, __m256 factor) {
  return LimitedAlpha<M>(_mm256_mul_ps(DivideBy255(d), factor));
}

// An estimate of steps 1 to 5, with one multiplication for the division and the product.
template <Mode M>
KEYFADE_AVX2 __m256 EstimatedLinearAlpha(__m256 d, __m256 factorOver255) {
  return LimitedAlpha<M>(_mm256_mul_ps(d, factorOver255));
}

// AlphaFromDistance for 8 exact distances, as int32 lanes 0..255.
template <Mode M>
KEYFADE_AVX2 __m256i AlphaOf(__m256 d, __m256 factor) {
  const __m256 w = LinearAlpha<M>(d, factor);
  if constexpr (M.curve) {
    return CurvedByte(w);
  } else {
    return _mm256_cvtps_epi32(w);  // the default rounding mode: nearest, halves to even
  }
}

template <KeyType Type>
KEYFADE_AVX2 __m256 DistanceOf(const KeyVectors& k, const std::uint8_t* pr, const std::uint8_t* pg,
                               const std::uint8_t* pb, const float* measures) {
  if constexpr (Type == KeyType::HDifference) {
    const __m256 h = _mm256_loadu_ps(measures);
    return Join(Square(_mm256_sub_pd(k.hue, Low(h))), Square(_mm256_sub_pd(k.hue, High(h))));
  } else if constexpr (Type == KeyType::SDifference) {
    const __m256 sat = _mm256_loadu_ps(measures);
    return Join(Square(_mm256_sub_pd(k.saturation, Low(sat))),
                Square(_mm256_sub_pd(k.saturation, High(sat))));
  } else if constexpr (Type == KeyType::VDifference) {
    const __m256 l = _mm256_loadu_ps(measures);
    return Join(Square(_mm256_sub_pd(k.brightness, Low(l))),
                Square(_mm256_sub_pd(k.brightness, High(l))));
  } else {
    // HSV difference: three measures per pixel would read more memory than the colour bytes,
    // so only the hue is measured beforehand; S' and V' follow from the bytes.
    const ScaledSv sv = ScaledSvOf(LoadBytes(pr), LoadBytes(pg), LoadBytes(pb));
    const __m256 h = _mm256_loadu_ps(measures);
    return Join(
        SumOfSquares(_mm256_sub_pd(k.hue, Low(h)), _mm256_sub_pd(k.saturation, Low(sv.saturation)),
                     _mm256_sub_pd(k.value, Low(sv.value))),
        SumOfSquares(_mm256_sub_pd(k.hue, High(h)),
                     _mm256_sub_pd(k.saturation, High(sv.saturation)),
                     _mm256_sub_pd(k.value, High(sv.value))));
  }
}

// The distance of every type but RgbDifference in single precision throughout: an estimate, see
// kMargin.
//
// With a small factor and no curve, HSV difference takes EstimatedSvOf's saturation, off by
// at most 3.1e-5: w = d F / 255 with ds^2 <= d, and w <= 255 wherever the estimate counts, so
// |ds| <= 255 / sqrt(F) and w moves by at most 2 |ds| 3.1e-5 F / 255 <= 2 sqrt(254) 3.1e-5
// < 1e-3, which leaves the estimate within 1.2e-3 of the exact w.
template <KeyType Type, Mode M>
KEYFADE_AVX2 __m256 EstimatedDistanceOf(const KeyVectors& k, const std::uint8_t* pr,
                                        const std::uint8_t* pg, const std::uint8_t* pb,
                                        const float* measures) {
  const __m256 q = _mm256_loadu_ps(measures);
  if constexpr (Type == KeyType::HDifference) {
    return Square(_mm256_sub_ps(k.hueSingle, q));
  } else if constexpr (Type == KeyType::SDifference) {
    return Square(_mm256_sub_ps(k.saturationSingle, q));
  } else if constexpr (Type == KeyType::VDifference) {
    return Square(_mm256_sub_ps(k.brightnessSingle, q));
  } else {
    const __m256i r = LoadBytes(pr), g = LoadBytes(pg), b = LoadBytes(pb);
    const ScaledSv sv = M.smallFactor ? EstimatedSvOf(r, g, b) : ScaledSvOf(r, g, b);
    return _mm256_add_ps(_mm256_add_ps(Square(_mm256_sub_ps(k.hueSingle, q)),
                                       Square(_mm256_sub_ps(k.saturationSingle, sv.saturation))),
                         Square(_mm256_sub_ps(k.valueSingle, sv.value)));
  }
}

// The alpha bytes of 8 pixels of every type but RgbDifference: from the estimate where it is safely
// far from a midpoint, otherwise exactly.
template <KeyType Type, Mode M>
KEYFADE_AVX2 __m256i EstimatedAlphaOf(const KeyVectors& k, const std::uint8_t* pr,
                                      const std::uint8_t* pg, const std::uint8_t* pb,
                                      const float* measures) {
  __m256 estimate = EstimatedLinearAlpha<M>(EstimatedDistanceOf<Type, M>(k, pr, pg, pb, measures),
                                            k.factorOver255);
  if constexpr (M.curve) estimate = CurveEstimate(estimate);
  if (!NearMidpoint(estimate)) return _mm256_cvtps_epi32(estimate);
  return AlphaOf<M>(DistanceOf<Type>(k, pr, pg, pb, measures), k.factor);
}

constexpr bool UsesMeasures(KeyType type) { return type != KeyType::RgbDifference; }

// 32 pixels of RGB difference in whole numbers, with no curve and a factor F from 0 to 254.
// The alpha is then 255 - round(d F / 255), or 0 from d F / 255 = 254.5 on: d F / 255 is never
// a half (255 is odd) and lies at least 1/510 from one, while the reference's roundings of
// d / 255, of the product and of 255 - w move it by less than 5e-5, so both round alike. In
// 16-bit lanes: d saturates at 65535 (from there on, with F >= 1, the alpha is 0 as well),
// d F splits into its high and low halves (any high half makes the alpha 0), and
// x / 255 = (x * 0x8081) >> 23 holds for every x below 2^16. A test holds this against the
// reference for every distance that occurs and every such factor.
KEYFADE_AVX2 __m256i WholeRgbBlock(const KeyVectors& k, const std::uint8_t* r,
                                   const std::uint8_t* g, const std::uint8_t* b) {
  __m256i alpha[2];
  for (int half = 0; half < 2; ++half) {
    const int at = 16 * half;
    const __m256i dr = _mm256_sub_epi16(k.red16, LoadBytes16(r + at));
    const __m256i dg = _mm256_sub_epi16(k.green16, LoadBytes16(g + at));
    const __m256i db = _mm256_sub_epi16(k.blue16, LoadBytes16(b + at));
    // Each square is at most 255^2 and fits an unsigned 16-bit lane; the sum saturates.
    const __m256i d =
        _mm256_adds_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(dr, dr), _mm256_mullo_epi16(dg, dg)),
                          _mm256_mullo_epi16(db, db));
    const __m256i high = _mm256_mulhi_epu16(d, k.factor16);
    const __m256i low = _mm256_mullo_epi16(d, k.factor16);
    const __m256i x = _mm256_add_epi16(_mm256_min_epu16(low, _mm256_set1_epi16(-511)),  // 65025
                                       _mm256_set1_epi16(127));
    const __m256i rounded = _mm256_srli_epi16(
        _mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<std::int16_t>(0x8081))), 7);
    alpha[half] = _mm256_and_si256(_mm256_sub_epi16(_mm256_set1_epi16(255), rounded),
                                   _mm256_cmpeq_epi16(high, _mm256_setzero_si256()));
  }
  // Bytes come out as 0-7 16-23 | 8-15 24-31.
  const __m256i bytes = _mm256_packus_epi16(alpha[0], alpha[1]);
  return _mm256_permute4x64_epi64(bytes, 0xD8);
}

// 32 pixels of RGB difference. The differences fit 16 bits, so 16 pixels go through one
// vector: interleaved with each other, dr dg pairs give dr^2 + dg^2 in one multiply-add and db
// with 0 gives db^2, as 32-bit sums in the order (dr^2 + dg^2) + db^2. Unpacking works within
// 128-bit halves (pixels 0-3 and 8-11 low, 4-7 and 12-15 high), and the packing afterwards
// undoes it.
template <Mode M>
KEYFADE_AVX2 void RgbBlock(const KeyVectors& k, const std::uint8_t* r, const std::uint8_t* g,
                           const std::uint8_t* b, std::uint8_t* a) {
  __m256i words[2];
  for (int half = 0; half < 2; ++half) {
    const int at = 16 * half;
    const __m256i dr = _mm256_sub_epi16(k.red16, LoadBytes16(r + at));
    const __m256i dg = _mm256_sub_epi16(k.green16, LoadBytes16(g + at));
    const __m256i db = _mm256_sub_epi16(k.blue16, LoadBytes16(b + at));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rgLow = _mm256_unpacklo_epi16(dr, dg), rgHigh = _mm256_unpackhi_epi16(dr, dg);
    const __m256i bLow = _mm256_unpacklo_epi16(db, zero), bHigh = _mm256_unpackhi_epi16(db, zero);
    const __m256i low =
        _mm256_add_epi32(_mm256_madd_epi16(rgLow, rgLow), _mm256_madd_epi16(bLow, bLow));
    const __m256i high =
        _mm256_add_epi32(_mm256_madd_epi16(rgHigh, rgHigh), _mm256_madd_epi16(bHigh, bHigh));
    words[half] = _mm256_packus_epi32(AlphaOf<M>(_mm256_cvtepi32_ps(low), k.factor),
                                      AlphaOf<M>(_mm256_cvtepi32_ps(high), k.factor));
  }
  // Bytes come out as 0-7 16-23 | 8-15 24-31.
  const __m256i bytes = _mm256_packus_epi16(words[0], words[1]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), _mm256_permute4x64_epi64(bytes, 0xD8));
}

// 32 pixels: four groups of 8, packed to bytes in pixel order.
template <KeyType Type, Mode M>
KEYFADE_AVX2 void KeyBlock(const KeyVectors& k, const std::uint8_t* r, const std::uint8_t* g,
                           const std::uint8_t* b, const float* measures, std::uint8_t* a) {
  if constexpr (Type == KeyType::RgbDifference && M.smallFactor) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), WholeRgbBlock(k, r, g, b));
  } else if constexpr (Type == KeyType::RgbDifference) {
    RgbBlock<M>(k, r, g, b, a);
  } else {
    __m256i alpha[4];
    for (int i = 0; i < 4; ++i) {
      alpha[i] = EstimatedAlphaOf<Type, M>(k, r + 8 * i, g + 8 * i, b + 8 * i, measures + 8 * i);
    }
    // Packing works within 128-bit halves, so the 4-byte quarters come out as
    // 0a 1a 2a 3a | 0b 1b 2b 3b (group, half); the permutation puts them back in pixel order.
    const __m256i words01 = _mm256_packus_epi32(alpha[0], alpha[1]);
    const __m256i words23 = _mm256_packus_epi32(alpha[2], alpha[3]);
    const __m256i bytes = _mm256_packus_epi16(words01, words23);
    const __m256i ordered =
        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), ordered);
  }
}

template <KeyType Type, Mode M>
[[gnu::target("avx2,fma")]] void KeyRunTyped(const KeyVectors& k, const PixelRun& run) {
  constexpr std::size_t kBlock = 32;
  const std::size_t whole = run.count - run.count % kBlock;
  for (std::size_t i = 0; i < whole; i += kBlock) {
    KeyBlock<Type, M>(k, run.r + i, run.g + i, run.b + i,
                      UsesMeasures(Type) ? run.measures + i : nullptr, run.a + i);
  }
  const std::size_t rest = run.count - whole;
  if (rest == 0) return;
  // The last pixels go through one padded block on the stack, so nothing is read or written
  // beyond the run.
  alignas(32) std::uint8_t r[kBlock] = {}, g[kBlock] = {}, b[kBlock] = {}, a[kBlock];
  alignas(32) float measures[kBlock] = {};
  std::memcpy(r, run.r + whole, rest);
  std::memcpy(g, run.g + whole, rest);
  std::memcpy(b, run.b + whole, rest);
  if (UsesMeasures(Type)) std::memcpy(measures, run.measures + whole, rest * sizeof(float));
  KeyBlock<Type, M>(k, r, g, b, measures, a);
  std::memcpy(run.a + whole, a, rest);
}

template <KeyType Type>
[[gnu::target("avx2,fma")]] void KeyRunInMode(const KeyVectors& k, const PixelRun& run, bool curve,
                                              bool negativeFactor, bool smallFactor) {
  if constexpr (Type == KeyType::RgbDifference || Type == KeyType::HsvDifference) {
    if (smallFactor) return KeyRunTyped<Type, Mode{false, false, true}>(k, run);
  }
  if (negativeFactor) {
    return curve ? KeyRunTyped<Type, Mode{true, true}>(k, run)
                 : KeyRunTyped<Type, Mode{false, true}>(k, run);
  }
  return curve ? KeyRunTyped<Type, Mode{true, false}>(k, run)
               : KeyRunTyped<Type, Mode{false, false}>(k, run);
}

}  // namespace

[[gnu::target("avx2,fma")]] void CurvedBytesAvx2(const float* w, std::uint8_t* alpha,
                                                 std::size_t n) {
  for (std::size_t i = 0; i < n; i += 8) {
    alignas(32) float in[8] = {};
    alignas(32) std::int32_t out[8];
    const std::size_t count = std::min<std::size_t>(8, n - i);
    std::memcpy(in, w + i, count * sizeof(float));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), CurvedByte(_mm256_load_ps(in)));
    for (std::size_t j = 0; j < count; ++j) alpha[i + j] = static_cast<std::uint8_t>(out[j]);
  }
}

bool Avx2Available() {
  __builtin_cpu_init();  // harmless if done; needed when called before main (static objects)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool Avx2Keys(KeyType type) {
  switch (type) {
    case KeyType::RgbDifference:
    case KeyType::HsvDifference:
    case KeyType::HDifference:
    case KeyType::SDifference:
    case KeyType::VDifference:
      return true;
    default:
      return false;
  }
}

[[gnu::target("avx2,fma")]] void DivideBy255Avx2(const float* x, float* quotient, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(quotient + i, DivideBy255(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) quotient[i] = _mm256_cvtss_f32(DivideBy255(_mm256_set1_ps(x[i])));
}

[[gnu::target("avx2,fma")]] void DivideBy255Avx2(const float* x, double* quotient, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(quotient + i, DivideBy255(_mm256_cvtps_pd(_mm_loadu_ps(x + i))));
  }
  for (; i < n; ++i) quotient[i] = _mm256_cvtsd_f64(DivideBy255(_mm256_set1_pd(x[i])));
}

[[gnu::target("avx2,fma")]] void KeyRunAvx2(const KernelSettings& s, const PixelRun& run) {
  KeyVectors k;
  k.red16 = _mm256_set1_epi16(static_cast<std::int16_t>(s.key.red));
  k.green16 = _mm256_set1_epi16(static_cast<std::int16_t>(s.key.green));
  k.blue16 = _mm256_set1_epi16(static_cast<std::int16_t>(s.key.blue));
  k.hue = _mm256_set1_pd(s.keyHsv.hue);
  k.saturation = _mm256_set1_pd(s.keyHsv.saturation);
  k.value = _mm256_set1_pd(s.keyHsv.value);
  k.brightness = _mm256_set1_pd(s.keyBrightness);
  k.hueSingle = _mm256_set1_ps(s.keyHsv.hue);
  k.saturationSingle = _mm256_set1_ps(s.keyHsv.saturation);
  k.valueSingle = _mm256_set1_ps(s.keyHsv.value);
  k.brightnessSingle = _mm256_set1_ps(s.keyBrightness);
  k.factor = _mm256_set1_ps(static_cast<float>(s.toleranceFactor));
  k.factorOver255 = _mm256_set1_ps(static_cast<float>(s.toleranceFactor) / 255.0f);
  const bool negative = s.toleranceFactor < 0;
  const bool smallFactor = !s.curve && s.toleranceFactor >= 0 && s.toleranceFactor <= 254;
  k.factor16 = _mm256_set1_epi16(static_cast<std::int16_t>(smallFactor ? s.toleranceFactor : 0));
  switch (s.type) {
    case KeyType::RgbDifference:
      return KeyRunInMode<KeyType::RgbDifference>(k, run, s.curve, negative, smallFactor);
    case KeyType::HsvDifference:
      return KeyRunInMode<KeyType::HsvDifference>(k, run, s.curve, negative, smallFactor);
    case KeyType::HDifference:
      return KeyRunInMode<KeyType::HDifference>(k, run, s.curve, negative, smallFactor);
    case KeyType::SDifference:
      return KeyRunInMode<KeyType::SDifference>(k, run, s.curve, negative, smallFactor);
    case KeyType::VDifference:
      return KeyRunInMode<KeyType::VDifference>(k, run, s.curve, negative, smallFactor);
    case KeyType::HDifferenceWrapped:
    case KeyType::HsvDifferenceWrapped:
      return KeyRunPortable(s, run);
  }
}

}  // namespace keyfade
