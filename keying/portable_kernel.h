#pragma once
// The fast pass's kernel for any processor: the reference steps, one pixel at a time, with
// the key's quantities taken from the settings instead of being worked out per pixel.

#include "keying/kernel_input.h"

namespace keyfade {

// The squared distance of one colour from the settings' key, as KeyDistance gives it.
float KernelDistance(const KernelSettings& settings, std::uint8_t r, std::uint8_t g,
                     std::uint8_t b);

void KeyRunPortable(const KernelSettings& settings, const PixelRun& run);

}  // namespace keyfade
