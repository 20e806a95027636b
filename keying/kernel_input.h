#pragma once
// What the fast pass hands to a kernel: one run of consecutive pixels and the settings of the
// pass with everything that depends on the key alone already worked out.

#include <cstddef>
#include <cstdint>

#include "keying/key_distance.h"
#include "keying/key_type.h"

namespace keyfade {

struct KernelSettings {
  KeyType type = KeyType::RgbDifference;
  KeyColor key;             // bytes 0..255
  ScaledHsv keyHsv;         // the key's scaled HSV (HsvDifference, HDifference, SDifference)
  float keyBrightness = 0;  // the key's weighted brightness (VDifference)
  std::int32_t toleranceFactor = 0;  // |factor| <= kLargestExactFactor
  bool curve = false;
};

// Up to this magnitude a factor is exact in single precision, so w * factor in single
// precision rounds exactly as the double product does.
inline constexpr std::int32_t kLargestExactFactor = 1 << 24;

struct PixelRun {
  const std::uint8_t* r = nullptr;
  const std::uint8_t* g = nullptr;
  const std::uint8_t* b = nullptr;
  // What the pass measures per pixel, for the vector kernel: the scaled hue for HsvDifference
  // and HDifference, the scaled saturation for SDifference, the weighted brightness for
  // VDifference; unused for RgbDifference.
  const float* measures = nullptr;
  std::uint8_t* a = nullptr;
  std::size_t count = 0;
};

}  // namespace keyfade
