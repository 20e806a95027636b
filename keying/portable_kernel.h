#pragma once
// The fast pass's kernel for any processor: the reference steps, one pixel at a time, with
// the key's quantities taken from the settings instead of being worked out per pixel.

#include "keying/kernel_input.h"

namespace keyfade {

void KeyRunPortable(const KernelSettings& settings, const PixelRun& run);

}  // namespace keyfade
