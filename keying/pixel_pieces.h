#pragma once
// What the interleaved entry does with one piece of a row besides keying it: the colours
// split into the byte planes that the kernels read, the highest of several keys' alphas, and
// the finished alpha (inverted and combined with the pixels' own) stored into the pixels'
// alpha byte or a plane. `vectorised` asks for the AVX2 forms (the caller checks
// Avx2Available()); both give the same bytes.

#include <cstddef>
#include <cstdint>

#include "keying/alpha_combine.h"
#include "keying/pixel_layout.h"

namespace keyfade {

// r[i], g[i], b[i] from pixel i of n interleaved pixels.
void SplitColours(const std::uint8_t* pixels, const PixelLayout& layout, std::uint8_t* r,
                  std::uint8_t* g, std::uint8_t* b, std::size_t n, bool vectorised);

// keyed[i] = max(keyed[i], other[i]).
void RaiseToHigher(std::uint8_t* keyed, const std::uint8_t* other, std::size_t n, bool vectorised);

// What the alpha of each pixel becomes, and where it goes.
struct AlphaStore {
  bool invert = false;
  Combine combine = Combine::Replace;
  // nullptr: into the pixels' own alpha byte; otherwise plane[i] for pixel i.
  std::uint8_t* plane = nullptr;
};

// For pixel i of n: CombinedAlpha(keyed[i], its own alpha (255 without an alpha byte), ...),
// written where `store` says; colours are never written.
void StoreAlpha(const std::uint8_t* keyed, std::uint8_t* pixels, const PixelLayout& layout,
                const AlphaStore& store, std::size_t n, bool vectorised);

// Whether StoreAlpha reads the pixels' own alpha, or only the keyed one.
bool NeedsOwnAlpha(const PixelLayout& layout, const AlphaStore& store);

}  // namespace keyfade
