#include "keying/unblend_row.h"

#include <immintrin.h>

#include <cstring>

// Forced inlining compiles a body again inside each caller, so the same source becomes AVX2 code
// within a function that targets AVX2 and baseline code elsewhere.
#define KEYFADE_ROW_BODY [[gnu::always_inline]] inline

namespace keyfade {
namespace {

// floor(n / d) from the reciprocal of d, the one such helper of unblend: exact for d < 2^20
// and |n / d| < 2^19, since (n + 1/2) / d lies at least 1 / (2d) > 2^-21 from every integer,
// and the rounded reciprocal, the product and the shift that makes the value positive (so
// that truncation is the floor) together err by less than 2^-31. In 32 bits, which every
// value here fits, so that the compiler can keep it in vector lanes; FloorHalf below is the
// same in AVX2 lanes. A multiply is much quicker than an integer division.
KEYFADE_ROW_BODY std::int32_t FloorBy(std::int32_t n, double reciprocal) {
  constexpr std::int32_t kShift = std::int32_t{1} << 20;
  // The cast cuts toward zero, which is the floor only for positive values, hence the shift. With
  // n = -3 and d = 2 the product is -1.25, shifted 1048574.75, cut to 1048574, and -2 comes back.
  // A reciprocal of 0 gives 0 for every n, which the key terms rely on.
  return static_cast<std::int32_t>((static_cast<double>(n) + 0.5) * reciprocal +
                                   static_cast<double>(kShift)) -
         kShift;
}

KEYFADE_ROW_BODY std::int32_t Larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
KEYFADE_ROW_BODY std::int32_t Smaller(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

KEYFADE_ROW_BODY void AddInteriorRowBody(const std::uint8_t* solid, const std::uint8_t* r,
                                         const std::uint8_t* g, const std::uint8_t* b,
                                         std::uint32_t sign, std::uint32_t* count,
                                         std::uint32_t* red, std::uint32_t* green,
                                         std::uint32_t* blue, std::size_t width) {
#pragma omp simd
  for (std::size_t x = 0; x < width; ++x) {
    // A sign of 2^32 - 1 acts as -1 in wrapping arithmetic, so the same additions take a row away.
    // Rows are removed after some of their pixels were unblended; this still cancels exactly
    // because only edge pixels change colour, and those weigh 0 here.
    const std::uint32_t weight = solid[x] == 255 ? sign : 0u;
    count[x] += weight;
    red[x] += weight * r[x];
    green[x] += weight * g[x];
    blue[x] += weight * b[x];
  }
}

// Every lane computes every step, with values held in range (divisors at least 1, dot
// products clamped to where they are used) so that no lane's arithmetic can overflow; the
// selects at the end keep only what the definition's branches would have given.
KEYFADE_ROW_BODY void UnblendRowBody(const UnblendRowIn& in, const UnblendRowOut& out,
                                     const UnblendRowKey& key, std::size_t from,
                                     std::size_t width) {
  // Held apart from the structs, since a store of a byte could otherwise change them.
  const std::size_t span = in.span;
  const std::uint8_t* __restrict r = in.r;
  const std::uint8_t* __restrict g = in.g;
  const std::uint8_t* __restrict b = in.b;
  const std::uint8_t* __restrict interior = in.interior;
  const std::uint32_t* __restrict countBefore = in.count;
  const std::uint32_t* __restrict redBefore = in.red;
  const std::uint32_t* __restrict greenBefore = in.green;
  const std::uint32_t* __restrict blueBefore = in.blue;
  std::uint8_t* __restrict alphaOut = out.alpha;
  std::uint8_t* __restrict rOut = out.r;
  std::uint8_t* __restrict gOut = out.g;
  std::uint8_t* __restrict bOut = out.b;
  std::uint8_t* __restrict changedOut = out.changed;
  const std::int32_t k0 = key.key[0], k1 = key.key[1], k2 = key.key[2];
  const double above0 = key.above[0], above1 = key.above[1], above2 = key.above[2];
  const double below0 = key.below[0], below1 = key.below[1], below2 = key.below[2];
#pragma omp simd
  for (std::size_t x = from; x < width; ++x) {
    const std::int32_t alpha = alphaOut[x];
    const bool edge = (alpha != 0) & (interior[x] != 255);
    const auto n = static_cast<std::int32_t>(countBefore[x + span] - countBefore[x]);
    const std::int32_t count = Larger(n, 1);
    const double perCount = 1.0 / static_cast<double>(2 * count);
    const std::int32_t e0 = FloorBy(
        2 * static_cast<std::int32_t>(redBefore[x + span] - redBefore[x]) + count, perCount);
    const std::int32_t e1 = FloorBy(
        2 * static_cast<std::int32_t>(greenBefore[x + span] - greenBefore[x]) + count, perCount);
    const std::int32_t e2 = FloorBy(
        2 * static_cast<std::int32_t>(blueBefore[x + span] - blueBefore[x]) + count, perCount);
    const std::int32_t i0 = r[x] - k0, i1 = g[x] - k1, i2 = b[x] - k2;
    const std::int32_t t0 = e0 - k0, t1 = e1 - k1, t2 = e2 - k2;
    const std::int32_t dot = i0 * t0 + i1 * t1 + i2 * t2;
    const std::int32_t square = t0 * t0 + t1 * t1 + t2 * t2;
    const std::int32_t fromKey = i0 * i0 + i1 * i1 + i2 * i2;
    // No blend of the key and the estimate: off the line through them by more than half the
    // way along it, and by more than 16 levels; with s the estimate's squared distance from the
    // key, f = |I - K|^2 s and d = dot^2, f - d is s times the squared distance from the line.
    // Every value is a whole number below 2^38, so double precision is exact.
    const double lineF = static_cast<double>(fromKey) * static_cast<double>(square);
    const double lineD = static_cast<double>(dot) * static_cast<double>(dot);
    const bool offTheLine =
        (4.0 * (lineF - lineD) > lineD) & (lineF - lineD > 256.0 * static_cast<double>(square));

    // A1.
    const std::int32_t divisor = Larger(square, 1);
    const std::int32_t inside = Smaller(Larger(dot, 0), divisor);
    const std::int32_t fromColour =
        FloorBy(510 * inside + divisor, 1.0 / static_cast<double>(2 * divisor));
    std::int32_t opacity = Smaller(alpha, fromColour);
    opacity = dot >= square ? alpha : opacity;
    opacity = dot <= 0 ? 0 : opacity;
    opacity = offTheLine & (dot > 0) ? alpha : opacity;
    opacity = (n == 0) | (square == 0) ? alpha : opacity;

    // g: the least alpha at which each channel is the key blended with a byte.
    std::int32_t blended = opacity;
    blended = Larger(blended, FloorBy(255 * Larger(i0, 0) + 254 - k0, above0));
    blended = Larger(blended, FloorBy(255 * Larger(-i0, 0) + k0 - 1, below0));
    blended = Larger(blended, FloorBy(255 * Larger(i1, 0) + 254 - k1, above1));
    blended = Larger(blended, FloorBy(255 * Larger(-i1, 0) + k1 - 1, below1));
    blended = Larger(blended, FloorBy(255 * Larger(i2, 0) + 254 - k2, above2));
    blended = Larger(blended, FloorBy(255 * Larger(-i2, 0) + k2 - 1, below2));
    blended = Larger(Smaller(blended, alpha), 1);
    const double perBlended = 1.0 / (2.0 * static_cast<double>(blended));
    const std::int32_t f0 =
        Smaller(Larger(FloorBy(2 * (k0 * blended + i0 * 255) + blended, perBlended), 0), 255);
    const std::int32_t f1 =
        Smaller(Larger(FloorBy(2 * (k1 * blended + i1 * 255) + blended, perBlended), 0), 255);
    const std::int32_t f2 =
        Smaller(Larger(FloorBy(2 * (k2 * blended + i2 * 255) + blended, perBlended), 0), 255);

    // Out of reach of any interior (n 0), the pixel is left as it is.
    const bool solidOrClear = (opacity == 0) | (opacity == 255) | (n == 0);
    const bool changed = edge & !solidOrClear;
    alphaOut[x] = static_cast<std::uint8_t>(edge ? (solidOrClear ? opacity : blended) : alpha);
    rOut[x] = static_cast<std::uint8_t>(f0);
    gOut[x] = static_cast<std::uint8_t>(f1);
    bOut[x] = static_cast<std::uint8_t>(f2);
    changedOut[x] = changed ? 1 : 0;
  }
}

[[gnu::target("avx2")]] void AddInteriorRowAvx2(const std::uint8_t* solid, const std::uint8_t* r,
                                                const std::uint8_t* g, const std::uint8_t* b,
                                                std::uint32_t sign, std::uint32_t* count,
                                                std::uint32_t* red, std::uint32_t* green,
                                                std::uint32_t* blue, std::size_t width) {
  AddInteriorRowBody(solid, r, g, b, sign, count, red, green, blue, width);
}

#define KEYFADE_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// Eight 32-bit lanes as two vectors of doubles.
struct Doubles {
  // low holds lanes 0 to 3 and high lanes 4 to 7; a double holds any 32-bit integer exactly.
  __m256d low, high;
};

KEYFADE_AVX2 Doubles DoublesOf(__m256i v) {
  return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)),
          _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1))};
}

// 1 / d in each lane, d at least 1.
KEYFADE_AVX2 Doubles ReciprocalsOf(__m256i d) {
  const __m256d one = _mm256_set1_pd(1.0);
  const Doubles v = DoublesOf(d);
  return {_mm256_div_pd(one, v.low), _mm256_div_pd(one, v.high)};
}

// FloorBy in eight lanes, with the same operations in the same order.
KEYFADE_AVX2 __m128i FloorHalf(__m256d n, __m256d reciprocal) {
  const __m256d product = _mm256_mul_pd(_mm256_add_pd(n, _mm256_set1_pd(0.5)), reciprocal);
  // The constant is 2^20 and must match the 1 << 20 that FloorBy subtracts afterwards.
  return _mm256_cvttpd_epi32(_mm256_add_pd(product, _mm256_set1_pd(1048576.0)));
}
KEYFADE_AVX2 __m256i FloorBy(__m256i n, const Doubles& reciprocal) {
  const Doubles v = DoublesOf(n);
  const __m256i floor =
      _mm256_set_m128i(FloorHalf(v.high, reciprocal.high), FloorHalf(v.low, reciprocal.low));
  return _mm256_sub_epi32(floor, _mm256_set1_epi32(1 << 20));
}
KEYFADE_AVX2 __m256i FloorBy(__m256i n, double reciprocal) {
  const __m256d r = _mm256_set1_pd(reciprocal);
  return FloorBy(n, Doubles{r, r});
}

KEYFADE_AVX2 __m256i BytesAt(const std::uint8_t* p) {
  // Loads exactly eight bytes, so a caller with x + 8 <= width never reads past the row.
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
KEYFADE_AVX2 __m256i WordsAt(const std::uint32_t* p) {
  // Loads unaligned, since the totals at x + span start at an odd distance from those at x.
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// Lanes of 0..255 stored as eight bytes.
KEYFADE_AVX2 void StoreBytes(std::uint8_t* p, __m256i v) {
  // Packing the two halves as 128-bit vectors keeps the lanes in order; a 256-bit pack would
  // interleave them.
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}

// g's term for one channel: the least alpha on the side of the key that the byte lies, which
// is 0 where it is the key's byte.
KEYFADE_AVX2 __m256i LeastAlpha(__m256i fromKey, std::int32_t key, double above, double below) {
  const __m256i beyond = _mm256_cmpgt_epi32(fromKey, _mm256_setzero_si256());
  // The side is chosen before dividing, so one division serves where the plain form takes the
  // larger of two. The byte equal to the key falls to the lower side and gives (key - 1) / key,
  // floor 0; for key 0 the zero reciprocal gives 0 as well.
  const __m256i numerator = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_abs_epi32(fromKey), _mm256_set1_epi32(255)),
      _mm256_blendv_epi8(_mm256_set1_epi32(key - 1), _mm256_set1_epi32(254 - key), beyond));
  const __m256d up = _mm256_set1_pd(above), down = _mm256_set1_pd(below);
  // The 32-bit masks are sign-extended to 64 bits so that each covers a whole double lane.
  const Doubles reciprocal{
      _mm256_blendv_pd(down, up,
                       _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(beyond)))),
      _mm256_blendv_pd(
          down, up,
          _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(beyond, 1))))};
  return FloorBy(numerator, reciprocal);
}

// All ones in the lanes that the row body finds off the line, with the same operations.
KEYFADE_AVX2 __m256d OffTheLineHalf(__m256d fromKey, __m256d square, __m256d dot) {
  const __m256d f = _mm256_mul_pd(fromKey, square), d = _mm256_mul_pd(dot, dot);
  const __m256d off = _mm256_sub_pd(f, d);
  return _mm256_and_pd(
      _mm256_cmp_pd(_mm256_mul_pd(_mm256_set1_pd(4.0), off), d, _CMP_GT_OQ),
      _mm256_cmp_pd(off, _mm256_mul_pd(_mm256_set1_pd(256.0), square), _CMP_GT_OQ));
}
KEYFADE_AVX2 __m256i OffTheLine(__m256i fromKey, __m256i square, __m256i dot) {
  const Doubles f = DoublesOf(fromKey), s = DoublesOf(square), d = DoublesOf(dot);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d low = OffTheLineHalf(f.low, s.low, d.low);
  const __m256d high = OffTheLineHalf(f.high, s.high, d.high);
  const __m256i ones = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_and_pd(high, one)),
                                        _mm256_cvtpd_epi32(_mm256_and_pd(low, one)));
  return _mm256_cmpgt_epi32(ones, _mm256_setzero_si256());
}

// UnblendRowBody, eight pixels at a time; the pixels after the last full eight go through it.
[[gnu::target("avx2")]] void UnblendRowAvx2(const UnblendRowIn& in, const UnblendRowOut& out,
                                            const UnblendRowKey& key, std::size_t width) {
  const std::size_t span = in.span;
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i full = _mm256_set1_epi32(255);
  const __m256i k[3] = {_mm256_set1_epi32(key.key[0]), _mm256_set1_epi32(key.key[1]),
                        _mm256_set1_epi32(key.key[2])};
  const std::uint32_t* totals[3] = {in.red, in.green, in.blue};
  const std::uint8_t* colours[3] = {in.r, in.g, in.b};
  std::uint8_t* outColours[3] = {out.r, out.g, out.b};
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i alpha = BytesAt(out.alpha + x);
    const __m256i edge =
        _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi32(alpha, zero),
                                            _mm256_cmpeq_epi32(BytesAt(in.interior + x), full)),
                            _mm256_set1_epi32(-1));
    if (_mm256_testz_si256(edge, edge)) {
      // No edge pixel among the eight: their alphas stand and no colour changes.
      std::memset(out.changed + x, 0, 8);
      continue;
    }
    const __m256i n = _mm256_sub_epi32(WordsAt(in.count + x + span), WordsAt(in.count + x));
    const __m256i count = _mm256_max_epi32(n, one);
    const Doubles perCount = ReciprocalsOf(_mm256_add_epi32(count, count));
    __m256i i[3], dot = zero, square = zero, fromKey = zero;
    for (int c = 0; c < 3; ++c) {
      const __m256i sum = _mm256_sub_epi32(WordsAt(totals[c] + x + span), WordsAt(totals[c] + x));
      const __m256i e = FloorBy(_mm256_add_epi32(_mm256_add_epi32(sum, sum), count), perCount);
      i[c] = _mm256_sub_epi32(BytesAt(colours[c] + x), k[c]);
      const __m256i t = _mm256_sub_epi32(e, k[c]);
      dot = _mm256_add_epi32(dot, _mm256_mullo_epi32(i[c], t));
      square = _mm256_add_epi32(square, _mm256_mullo_epi32(t, t));
      fromKey = _mm256_add_epi32(fromKey, _mm256_mullo_epi32(i[c], i[c]));
    }
    const __m256i offTheLine = OffTheLine(fromKey, square, dot);

    // A1.
    const __m256i divisor = _mm256_max_epi32(square, one);
    const __m256i inside = _mm256_min_epi32(_mm256_max_epi32(dot, zero), divisor);
    const __m256i fromColour =
        FloorBy(_mm256_add_epi32(_mm256_mullo_epi32(inside, _mm256_set1_epi32(510)), divisor),
                ReciprocalsOf(_mm256_add_epi32(divisor, divisor)));
    __m256i opacity = _mm256_min_epi32(alpha, fromColour);
    opacity = _mm256_blendv_epi8(
        opacity, alpha, _mm256_xor_si256(_mm256_cmpgt_epi32(square, dot), _mm256_set1_epi32(-1)));
    opacity = _mm256_and_si256(opacity, _mm256_cmpgt_epi32(dot, zero));
    opacity = _mm256_blendv_epi8(opacity, alpha,
                                 _mm256_and_si256(offTheLine, _mm256_cmpgt_epi32(dot, zero)));
    opacity = _mm256_blendv_epi8(
        opacity, alpha,
        _mm256_or_si256(_mm256_cmpeq_epi32(n, zero), _mm256_cmpeq_epi32(square, zero)));

    // g and the colour.
    __m256i blended = opacity;
    for (int c = 0; c < 3; ++c) {
      blended = _mm256_max_epi32(blended, LeastAlpha(i[c], key.key[c], key.above[c], key.below[c]));
    }
    blended = _mm256_max_epi32(_mm256_min_epi32(blended, alpha), one);
    const Doubles perBlended = ReciprocalsOf(_mm256_add_epi32(blended, blended));
    for (int c = 0; c < 3; ++c) {
      const __m256i numerator = _mm256_add_epi32(_mm256_mullo_epi32(k[c], blended),
                                                 _mm256_mullo_epi32(i[c], _mm256_set1_epi32(255)));
      const __m256i f =
          FloorBy(_mm256_add_epi32(_mm256_add_epi32(numerator, numerator), blended), perBlended);
      StoreBytes(outColours[c] + x, _mm256_min_epi32(_mm256_max_epi32(f, zero), full));
    }

    const __m256i solidOrClear = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi32(opacity, zero), _mm256_cmpeq_epi32(opacity, full)),
        _mm256_cmpeq_epi32(n, zero));
    const __m256i changed = _mm256_andnot_si256(solidOrClear, edge);
    StoreBytes(out.alpha + x,
               _mm256_blendv_epi8(alpha, _mm256_blendv_epi8(blended, opacity, solidOrClear), edge));
    StoreBytes(out.changed + x, _mm256_and_si256(changed, one));
  }
  UnblendRowBody(in, out, key, x, width);
}

void StoreChangedColoursPlain(std::uint8_t* row, const PixelLayout& l, const UnblendRowOut& out,
                              std::size_t from, std::size_t width) {
  std::uint8_t* p = row + from * static_cast<std::size_t>(l.bytesPerPixel);
  for (std::size_t x = from; x < width; ++x, p += l.bytesPerPixel) {
    // Skipping matters beyond speed, because an unflagged pixel's buffer may hold a leftover
    // colour.
    if (out.changed[x] == 0) continue;
    p[l.red] = out.r[x];
    p[l.green] = out.g[x];
    p[l.blue] = out.b[x];
  }
}

// Four-byte pixels, eight at a time: each changed pixel's word is its old one with the colour
// bytes replaced, stored under a mask, so that pixels that keep their colour are not written
// (another band's thread may be reading them).
[[gnu::target("avx2")]] void StoreChangedColoursAvx2(std::uint8_t* row, const PixelLayout& l,
                                                     const UnblendRowOut& out, std::size_t width) {
  // A byte offset becomes a bit shift because x86 is little-endian. With blue, green and red at 0,
  // 1 and 2, red shifts by 16 and keep is 0xff000000, preserving the fourth byte.
  const __m128i atRed = _mm_cvtsi32_si128(8 * l.red);
  const __m128i atGreen = _mm_cvtsi32_si128(8 * l.green);
  const __m128i atBlue = _mm_cvtsi32_si128(8 * l.blue);
  const auto colourBytes = static_cast<std::int32_t>(
      (0xffu << (8 * l.red)) | (0xffu << (8 * l.green)) | (0xffu << (8 * l.blue)));
  const __m256i keep = _mm256_set1_epi32(~colourBytes);
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    // Reads the eight flags as one word, so a group without changes costs a single test.
    std::uint64_t changed;
    std::memcpy(&changed, out.changed + x, sizeof changed);
    if (changed == 0) continue;
    const __m256i mask = _mm256_cmpgt_epi32(BytesAt(out.changed + x), _mm256_setzero_si256());
    auto* words = reinterpret_cast<int*>(row + 4 * x);
    const __m256i old = _mm256_maskload_epi32(words, mask);
    const __m256i colour =
        _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi32(BytesAt(out.r + x), atRed),
                                        _mm256_sll_epi32(BytesAt(out.g + x), atGreen)),
                        _mm256_sll_epi32(BytesAt(out.b + x), atBlue));
    _mm256_maskstore_epi32(words, mask, _mm256_or_si256(_mm256_and_si256(old, keep), colour));
  }
  StoreChangedColoursPlain(row, l, out, x, width);
}

}  // namespace

UnblendRowKey UnblendRowKeyOf(const KeyColor& key) {
  UnblendRowKey u;
  const std::int32_t k[3] = {key.red, key.green, key.blue};
  for (int c = 0; c < 3; ++c) {
    u.key[c] = k[c];
    // A key byte of 255 has nothing above it and one of 0 nothing below; 0 in place of an infinite
    // reciprocal makes FloorBy return 0 for that side.
    u.above[c] = k[c] == 255 ? 0.0 : 1.0 / static_cast<double>(255 - k[c]);
    u.below[c] = k[c] == 0 ? 0.0 : 1.0 / static_cast<double>(k[c]);
  }
  return u;
}

void AddInteriorRow(const std::uint8_t* solid, const std::uint8_t* r, const std::uint8_t* g,
                    const std::uint8_t* b, std::uint32_t sign, std::uint32_t* count,
                    std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue,
                    std::size_t width, bool vectorised) {
  if (vectorised) return AddInteriorRowAvx2(solid, r, g, b, sign, count, red, green, blue, width);
  AddInteriorRowBody(solid, r, g, b, sign, count, red, green, blue, width);
}

void UnblendRow(const UnblendRowIn& in, const UnblendRowOut& out, const UnblendRowKey& key,
                std::size_t width, bool vectorised) {
  if (vectorised) return UnblendRowAvx2(in, out, key, width);
  UnblendRowBody(in, out, key, 0, width);
}

void StoreChangedColours(std::uint8_t* row, const PixelLayout& layout, const UnblendRowOut& out,
                         std::size_t width, bool vectorised) {
  // The AVX2 form treats each pixel as one 32-bit word, so other pixel sizes take the plain loop.
  if (vectorised && layout.bytesPerPixel == 4) {
    return StoreChangedColoursAvx2(row, layout, out, width);
  }
  StoreChangedColoursPlain(row, layout, out, 0, width);
}

}  // namespace keyfade
