#pragma once
// What the fast pass measures per pixel before its kernel, worked out with AVX2: the scaled hue H'
// and saturation S' of n pixels, exactly as ScaledHsvOf gives them, and the weighted brightness,
// exactly as BrightnessOf gives it. Needs Avx2Available().

#include <cstddef>
#include <cstdint>

#include "keying/key_type.h"

namespace keyfade {

void ScaledHuesAvx2(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, float* hue,
                    std::size_t n);
void ScaledSaturationsAvx2(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                           float* saturation, std::size_t n);
void BrightnessesAvx2(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                      float* brightness, std::size_t n);

// What KeyRunAvx2 reads as run.measures for a type, made by one of the above; none (nullptr) for
// RGB difference and for types that the vector kernel does not take.
using PixelMeasuresFill = void (*)(const std::uint8_t* r, const std::uint8_t* g,
                                   const std::uint8_t* b, float* measures, std::size_t n);
PixelMeasuresFill PixelMeasuresFor(KeyType type);

}  // namespace keyfade
