/*
 * Splits interleaved three- or four-byte pixels into separate red, green and blue planes, keeps
 * the higher of two mattes byte by byte, and writes a finished matte out, either to a separate
 * plane or into the pixels' own alpha bytes. The vector loops run only while a full group of 8 or
 * block of 32 pixels remains, so they neither read nor write past n; scalar loops finish the rest.
 * Both halves must give the same bytes, since where one hands over to the other depends only on n.
 */
#include "keying/avx2_pixel_pieces.h"

#include <immintrin.h>

#include <algorithm>

// The target attribute lets these intrinsics compile in a file built without AVX2 switches. A
// forced inline needs a caller with a compatible target, so each function using these helpers
// carries the same attribute.
#define KEYFADE_AVX2 [[gnu::target("avx2,fma"), gnu::always_inline]] inline

namespace keyfade {
namespace {

constexpr std::size_t kGroup = 8;   // pixels in one vector of 32-bit lanes
constexpr std::size_t kBlock = 32;  // pixels in one vector of bytes

// Within each 128-bit half of a group of 8 pixels, the shuffle that gathers the half's four
// pixels as R0-3 G0-3 B0-3 A0-3 (A zero without an alpha byte). Four-byte pixels fill the
// group's 32 bytes; three-byte pixels are loaded as bytes 0-15 and 8-23, so that the upper
// half's pixels start 4 bytes into it.
struct Gather {
  __m256i shuffle;
  std::size_t bytesPerPixel;
};

// Builds the mask once per call of SplitColoursAvx2, so the loop there need not look at the
// channel order again.
[[gnu::target("avx2,fma")]] Gather GatherFor(const PixelLayout& layout) {
  const std::int32_t at[4] = {layout.red, layout.green, layout.blue, layout.alpha};
  const std::int32_t bpp = layout.bytesPerPixel;
  alignas(32) std::int8_t mask[32];
  for (int half = 0; half < 2; ++half) {
    const std::int32_t start = bpp == 3 && half == 1 ? 4 : 0;
    for (int j = 0; j < 16; ++j) {
      const int channel = j / 4, pixel = j % 4;
      // A mask byte with its top bit set makes the shuffle write zero. Otherwise it is an index
      // within the same 128-bit half: with three-byte pixels and red at 0, the upper half's pixel
      // 2 gives 4 + 3 * 2 + 0 = 10, which is byte 18 of the group, where pixel 6 starts. The
      // highest index is 4 + 9 + 2 = 15, still inside the half.
      mask[16 * half + j] = at[channel] < 0 || (bpp == 3 && channel == 3)
                                ? static_cast<std::int8_t>(-128)
                                : static_cast<std::int8_t>(start + bpp * pixel + at[channel]);
    }
  }
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(mask)), static_cast<std::size_t>(bpp)};
}

// 8 pixels as four 64-bit words: their red, green, blue and alpha bytes.
KEYFADE_AVX2 __m256i GatherGroup(const Gather& gather, const std::uint8_t* p) {
  // The two overlapping 16-byte loads end at byte 24, exactly where eight three-byte pixels end; a
  // 32-byte load would read 8 bytes further.
  const __m256i bytes = gather.bytesPerPixel == 4
                            ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                            : _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 8),
                                                  reinterpret_cast<const __m128i*>(p));
  // The byte shuffle can't cross the 128-bit halves, so red sits in words 0 and 4, green in 1 and
  // 5, and so on; this permutation puts each pair side by side.
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, gather.shuffle),
                                     _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Four bytes packed from the low bytes of four groups of 32-bit lanes, in pixel order.
KEYFADE_AVX2 __m256i PackGroups(__m256i a, __m256i b, __m256i c, __m256i d) {
  // Both packs saturate, which changes nothing as long as the lanes hold 0 to 255. They work
  // within each 128-bit half, leaving the order a0-3 b0-3 c0-3 d0-3, then a4-7 and so on, which
  // the permutation below mends.
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

KEYFADE_AVX2 __m256i KeyedGroup(const std::uint8_t* keyed, bool invert) {
  const __m256i k = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(keyed)));
  // For a byte value, flipping the low eight bits is 255 - k.
  return invert ? _mm256_xor_si256(k, _mm256_set1_epi32(255)) : k;
}

// CombinedAlpha of 8 mattes (already inverted) and own alphas, in 32-bit lanes. matte * own +
// 127 is below 2^16, where x / 255 is (x * 32897) >> 23 exactly.
template <Combine C>
KEYFADE_AVX2 __m256i Combined(__m256i matte, __m256i own) {
  if constexpr (C == Combine::Multiply) {
    // Adding 127 rounds to the nearest: 200 * 100 + 127 = 20127 gives 78, and 20000 / 255 is 78.4.
    // The product with 32897 stays below 2^32, so the low 32 bits that mullo keeps are all of it.
    const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(matte, own), _mm256_set1_epi32(127));
    return _mm256_srli_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(32897)), 23);
  } else if constexpr (C == Combine::Min) {
    return _mm256_min_epi32(matte, own);
  } else {
    return matte;
  }
}

// Finishes pixels from to n - 1 one at a time. With no plane the result goes into the pixel, so
// layout.alpha must then be a real offset.
void StoreTail(const std::uint8_t* keyed, std::uint8_t* pixels, const PixelLayout& layout,
               const AlphaStore& store, std::size_t from, std::size_t n) {
  const std::size_t step = static_cast<std::size_t>(layout.bytesPerPixel);
  for (std::size_t i = from; i < n; ++i) {
    std::uint8_t* p = pixels + i * step;
    // A layout without alpha counts as opaque: 255 leaves the matte as it is under both Multiply
    // and Min.
    const std::uint8_t a = CombinedAlpha(keyed[i], layout.alpha >= 0 ? p[layout.alpha] : 255,
                                         store.invert, store.combine);
    if (store.plane != nullptr) {
      store.plane[i] = a;
    } else {
      p[layout.alpha] = a;
    }
  }
}

// Four-byte pixels whose own alpha counts, or whose alpha byte receives the result.
template <Combine C>
[[gnu::target("avx2,fma")]] void StoreWithOwn(const std::uint8_t* keyed, std::uint8_t* pixels,
                                              const PixelLayout& layout, const AlphaStore& store,
                                              std::size_t n) {
  // In a little-endian 32-bit lane the byte at offset k starts at bit 8 * k, so alpha at offset 3
  // means a shift of 24.
  const __m128i shift = _mm_cvtsi32_si128(8 * layout.alpha);
  const __m256i low = _mm256_set1_epi32(255);
  const __m256i alphaBytes = _mm256_sll_epi32(low, shift);
  std::size_t i = 0;
  if (store.plane == nullptr) {
    for (; i + kGroup <= n; i += kGroup) {
      auto* p = reinterpret_cast<__m256i*>(pixels + 4 * i);
      const __m256i v = _mm256_loadu_si256(p);
      const __m256i own = _mm256_and_si256(_mm256_srl_epi32(v, shift), low);
      const __m256i a = Combined<C>(KeyedGroup(keyed + i, store.invert), own);
      // Clears just the alpha byte and puts the new one in, so the colour bytes are written back
      // unchanged.
      _mm256_storeu_si256(
          p, _mm256_or_si256(_mm256_andnot_si256(alphaBytes, v), _mm256_sll_epi32(a, shift)));
    }
  } else {
    // A plane takes one byte per pixel, so four groups are gathered to fill one 32-byte store; up
    // to 31 pixels are left to the tail, against 7 when writing in place.
    for (; i + kBlock <= n; i += kBlock) {
      __m256i a[4];
      for (std::size_t j = 0; j < 4; ++j) {
        const std::size_t at = i + kGroup * j;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 4 * at));
        const __m256i own = _mm256_and_si256(_mm256_srl_epi32(v, shift), low);
        a[j] = Combined<C>(KeyedGroup(keyed + at, store.invert), own);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(store.plane + i),
                          PackGroups(a[0], a[1], a[2], a[3]));
    }
  }
  StoreTail(keyed, pixels, layout, store, i, n);
}

}  // namespace

// Each block yields four groups of 8 pixels, whose 64-bit colour words are then regrouped by
// channel. The alpha words are gathered too but not stored.
[[gnu::target("avx2,fma")]] void SplitColoursAvx2(const std::uint8_t* pixels,
                                                  const PixelLayout& layout, std::uint8_t* r,
                                                  std::uint8_t* g, std::uint8_t* b, std::size_t n) {
  const Gather gather = GatherFor(layout);
  const std::size_t blockBytes = kBlock * gather.bytesPerPixel;
  const std::size_t groupBytes = kGroup * gather.bytesPerPixel;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    const std::uint8_t* p = pixels + i / kBlock * blockBytes;
    const __m256i w0 = GatherGroup(gather, p), w1 = GatherGroup(gather, p + groupBytes);
    const __m256i w2 = GatherGroup(gather, p + 2 * groupBytes);
    const __m256i w3 = GatherGroup(gather, p + 3 * groupBytes);
    // A 4 x 4 transpose of 64-bit words: each group's red word into the red vector, and so on.
    const __m256i redBlue01 = _mm256_unpacklo_epi64(w0, w1);
    // The unpacks work within 128-bit halves: red and green land in the lower halves, blue and
    // alpha in the upper. Hence 0x20 below joins two lower halves, and 0x31 two upper ones.
    const __m256i greenAlpha01 = _mm256_unpackhi_epi64(w0, w1);
    const __m256i redBlue23 = _mm256_unpacklo_epi64(w2, w3);
    const __m256i greenAlpha23 = _mm256_unpackhi_epi64(w2, w3);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + i),
                        _mm256_permute2x128_si256(redBlue01, redBlue23, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + i),
                        _mm256_permute2x128_si256(greenAlpha01, greenAlpha23, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + i),
                        _mm256_permute2x128_si256(redBlue01, redBlue23, 0x31));
  }
  for (; i < n; ++i) {
    const std::uint8_t* p = pixels + i * gather.bytesPerPixel;
    r[i] = p[layout.red];
    g[i] = p[layout.green];
    b[i] = p[layout.blue];
  }
}

// Works in place: keyed receives the larger of the two unsigned bytes, and other is only read.
[[gnu::target("avx2,fma")]] void RaiseToHigherAvx2(std::uint8_t* keyed, const std::uint8_t* other,
                                                   std::size_t n) {
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    auto* k = reinterpret_cast<__m256i*>(keyed + i);
    _mm256_storeu_si256(
        k, _mm256_max_epu8(_mm256_loadu_si256(k),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(other + i))));
  }
  for (; i < n; ++i) keyed[i] = std::max(keyed[i], other[i]);
}

[[gnu::target("avx2,fma")]] void StoreAlphaAvx2(const std::uint8_t* keyed, std::uint8_t* pixels,
                                                const PixelLayout& layout, const AlphaStore& store,
                                                std::size_t n) {
  // When own alpha plays no part the pixels needn't be loaded, so whole blocks of matte bytes go
  // straight to the plane.
  if (store.plane != nullptr && !NeedsOwnAlpha(layout, store)) {
    // The matte itself, inverted or not.
    const __m256i flip = _mm256_set1_epi8(store.invert ? -1 : 0);
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keyed + i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(store.plane + i), _mm256_xor_si256(k, flip));
    }
    return StoreTail(keyed, pixels, layout, store, i, n);
  }
  // Choosing the combination here, once, makes it a template argument, so the pixel loops hold no
  // branch on it.
  switch (store.combine) {
    case Combine::Replace:
      return StoreWithOwn<Combine::Replace>(keyed, pixels, layout, store, n);
    case Combine::Multiply:
      return StoreWithOwn<Combine::Multiply>(keyed, pixels, layout, store, n);
    case Combine::Min:
      return StoreWithOwn<Combine::Min>(keyed, pixels, layout, store, n);
  }
}

}  // namespace keyfade
