#pragma once
// What the fast pass keeps per pixel, worked out with AVX2: the scaled hue H' and saturation S'
// of n pixels, exactly as ScaledHsvOf gives them. Needs Avx2Available().

#include <cstddef>
#include <cstdint>

namespace keyfade {

void ScaledHuesAvx2(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, float* hue,
                    std::size_t n);
void ScaledSaturationsAvx2(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                           float* saturation, std::size_t n);

}  // namespace keyfade
