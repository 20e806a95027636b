#pragma once
// The AVX2 forms of keying/pixel_pieces.h, for the same arguments. Needs Avx2Available().

#include <cstddef>
#include <cstdint>

#include "keying/pixel_pieces.h"

namespace keyfade {

void SplitColoursAvx2(const std::uint8_t* pixels, const PixelLayout& layout, std::uint8_t* r,
                      std::uint8_t* g, std::uint8_t* b, std::size_t n);
void RaiseToHigherAvx2(std::uint8_t* keyed, const std::uint8_t* other, std::size_t n);
void StoreAlphaAvx2(const std::uint8_t* keyed, std::uint8_t* pixels, const PixelLayout& layout,
                    const AlphaStore& store, std::size_t n);

}  // namespace keyfade
