#include "keying/unblend_row.h"

#include <immintrin.h>

#include <cstring>

#define KEYFADE_ROW_BODY [[gnu::always_inline]] inline

namespace keyfade {
namespace {

// floor(n / d) from the reciprocal of d, as Unblend's scalar step takes it: exact for
// d < 2^20 and |n / d| < 2^19, and in 32 bits, which every value here fits, so that the
// compiler can keep it in vector lanes.
KEYFADE_ROW_BODY std::int32_t FloorBy(std::int32_t n, double reciprocal) {
  constexpr std::int32_t kShift = std::int32_t{1} << 20;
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
    const std::uint32_t weight = solid[x] == 255 ? sign : 0u;
    count[x] += weight;
    red[x] += weight * r[x];
    green[x] += weight * g[x];
    blue[x] += weight * b[x];
  }
}

// Every lane computes every step, with values kept in range (divisors at least 1, dot
// products clamped to where they are used) so that no lane's arithmetic can overflow; the
// selects at the end keep only what the definition's branches would have given.
KEYFADE_ROW_BODY void UnblendRowBody(const UnblendRowIn& in, const UnblendRowOut& out,
                                     const UnblendRowKey& key, std::size_t width) {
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
  for (std::size_t x = 0; x < width; ++x) {
    const std::int32_t alpha = alphaOut[x];
    const bool edge = (alpha != 0) & (interior[x] != 255);
    const auto n = static_cast<std::int32_t>(countBefore[x + span] - countBefore[x]);
    const std::int32_t count = Larger(n, 1);
    const double perCount = 1.0 / static_cast<double>(2 * count);
    const std::int32_t e0 =
        FloorBy(2 * static_cast<std::int32_t>(redBefore[x + span] - redBefore[x]) + count, perCount);
    const std::int32_t e1 = FloorBy(
        2 * static_cast<std::int32_t>(greenBefore[x + span] - greenBefore[x]) + count, perCount);
    const std::int32_t e2 =
        FloorBy(2 * static_cast<std::int32_t>(blueBefore[x + span] - blueBefore[x]) + count, perCount);
    const std::int32_t i0 = r[x] - k0, i1 = g[x] - k1, i2 = b[x] - k2;
    const std::int32_t t0 = e0 - k0, t1 = e1 - k1, t2 = e2 - k2;
    const std::int32_t dot = i0 * t0 + i1 * t1 + i2 * t2;
    const std::int32_t square = t0 * t0 + t1 * t1 + t2 * t2;

    // A1.
    const std::int32_t divisor = Larger(square, 1);
    const std::int32_t inside = Smaller(Larger(dot, 0), divisor);
    const std::int32_t fromColour =
        FloorBy(510 * inside + divisor, 1.0 / static_cast<double>(2 * divisor));
    std::int32_t opacity = Smaller(alpha, fromColour);
    opacity = dot >= square ? alpha : opacity;
    opacity = dot <= 0 ? 0 : opacity;
    opacity = (n == 0) | (square == 0) ? alpha : opacity;

    // g: the least alpha at which each channel is the key blended with a byte.
    std::int32_t blended = opacity;
    blended = Larger(blended, FloorBy(255 * Larger(i0, 0) + 254 - k0, above0));
    blended = Larger(blended, FloorBy(255 * Larger(-i0, 0) + k0 - 1, below0));
    blended = Larger(blended, FloorBy(255 * Larger(i1, 0) + 254 - k1, above1));
    blended = Larger(blended, FloorBy(255 * Larger(-i1, 0) + k1 - 1, below1));
    blended = Larger(blended, FloorBy(255 * Larger(i2, 0) + 254 - k2, above2));
    blended = Larger(blended, FloorBy(255 * Larger(-i2, 0) + k2 - 1, below2));
    blended = Larger(blended, 1);
    const double perBlended = 1.0 / (2.0 * static_cast<double>(blended));
    const std::int32_t f0 = Smaller(
        Larger(FloorBy(2 * (k0 * blended + i0 * 255) + blended, perBlended), 0), 255);
    const std::int32_t f1 = Smaller(
        Larger(FloorBy(2 * (k1 * blended + i1 * 255) + blended, perBlended), 0), 255);
    const std::int32_t f2 = Smaller(
        Larger(FloorBy(2 * (k2 * blended + i2 * 255) + blended, perBlended), 0), 255);

    const bool kept = (opacity == 0) | (opacity == 255);
    const bool changed = edge & !kept;
    alphaOut[x] = static_cast<std::uint8_t>(edge ? (kept ? opacity : blended) : alpha);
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

[[gnu::target("avx2")]] void UnblendRowAvx2(const UnblendRowIn& in, const UnblendRowOut& out,
                                            const UnblendRowKey& key, std::size_t width) {
  UnblendRowBody(in, out, key, width);
}

void StoreChangedColoursPlain(std::uint8_t* row, const PixelLayout& l, const UnblendRowOut& out,
                              std::size_t from, std::size_t width) {
  std::uint8_t* p = row + from * static_cast<std::size_t>(l.bytesPerPixel);
  for (std::size_t x = from; x < width; ++x, p += l.bytesPerPixel) {
    if (out.changed[x] == 0) continue;
    p[l.red] = out.r[x];
    p[l.green] = out.g[x];
    p[l.blue] = out.b[x];
  }
}

// Eight bytes widened to 32-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WordsOf(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Four-byte pixels, eight at a time: each changed pixel's word is its old one with the colour
// bytes replaced, stored under a mask, so that pixels that keep their colour are not written
// (another band's thread may be reading them).
[[gnu::target("avx2")]] void StoreChangedColoursAvx2(std::uint8_t* row, const PixelLayout& l,
                                                     const UnblendRowOut& out,
                                                     std::size_t width) {
  const __m128i atRed = _mm_cvtsi32_si128(8 * l.red);
  const __m128i atGreen = _mm_cvtsi32_si128(8 * l.green);
  const __m128i atBlue = _mm_cvtsi32_si128(8 * l.blue);
  const auto colourBytes = static_cast<std::int32_t>((0xffu << (8 * l.red)) |
                                                     (0xffu << (8 * l.green)) |
                                                     (0xffu << (8 * l.blue)));
  const __m256i keep = _mm256_set1_epi32(~colourBytes);
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    std::uint64_t changed;
    std::memcpy(&changed, out.changed + x, sizeof changed);
    if (changed == 0) continue;
    const __m256i mask = _mm256_cmpgt_epi32(WordsOf(out.changed + x), _mm256_setzero_si256());
    auto* words = reinterpret_cast<int*>(row + 4 * x);
    const __m256i old = _mm256_maskload_epi32(words, mask);
    const __m256i colour =
        _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi32(WordsOf(out.r + x), atRed),
                                        _mm256_sll_epi32(WordsOf(out.g + x), atGreen)),
                        _mm256_sll_epi32(WordsOf(out.b + x), atBlue));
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
  UnblendRowBody(in, out, key, width);
}

void StoreChangedColours(std::uint8_t* row, const PixelLayout& layout, const UnblendRowOut& out,
                         std::size_t width, bool vectorised) {
  if (vectorised && layout.bytesPerPixel == 4) {
    return StoreChangedColoursAvx2(row, layout, out, width);
  }
  StoreChangedColoursPlain(row, layout, out, 0, width);
}

}  // namespace keyfade
