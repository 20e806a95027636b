#pragma once
// The fast pass's kernel for processors with AVX2: 32 pixels at a time, every step in the
// precision and order of the reference, so that the bytes are those of BuildAlphaPlane.

#include <cstddef>
#include <cstdint>

#include "keying/kernel_input.h"

namespace keyfade {

// Whether this processor runs KeyRunAvx2 (it needs AVX2 and FMA).
bool Avx2Available();

// Whether KeyRunAvx2 takes a type; any other goes to the portable kernel.
bool Avx2Keys(KeyType type);

// Every type but RGB difference needs run.measures (see PixelMeasuresFor).
void KeyRunAvx2(const KernelSettings& settings, const PixelRun& run);

// The kernels' division by 255, in single precision and (from singles) in double, so that a
// test can hold it against true division over every value that occurs. Needs Avx2Available().
void DivideBy255Avx2(const float* x, float* quotient, std::size_t n);
void DivideBy255Avx2(const float* x, double* quotient, std::size_t n);
// Steps 6 and 7 of AlphaFromDistance (the curve, then the byte) for values w (0..255) from
// step 5, as the kernels compute them.
void CurvedBytesAvx2(const float* w, std::uint8_t* alpha, std::size_t n);

}  // namespace keyfade
