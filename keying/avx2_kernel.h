#pragma once
// The fast pass's kernel for processors with AVX2: 32 pixels at a time, every step in the
// precision and order of the reference, so that the bytes are those of BuildAlphaPlane.

#include "keying/kernel_input.h"

namespace keyfade {

// Whether this processor runs KeyRunAvx2.
bool Avx2Available();

// Types 1 and 2 need run.hue.
void KeyRunAvx2(const KernelSettings& settings, const PixelRun& run);

}  // namespace keyfade
