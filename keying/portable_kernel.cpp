/*
 * Keys a run pixel by pixel: KernelDistance measures the colour against the key, and
 * AlphaFromDistance turns that distance into the alpha.
 */
#include "keying/portable_kernel.h"

#include "keying/alpha_from_distance.h"

namespace keyfade {
float KernelDistance(const KernelSettings& s, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  switch (s.type) {
    case KeyType::RgbDifference:
      return KeyDistance(s.type, r, g, b, s.key.red, s.key.green, s.key.blue);
    // The key's HSV comes ready from the settings, so only the pixel is converted here.
    case KeyType::HsvDifference:
    case KeyType::HDifference:
    case KeyType::SDifference:
    case KeyType::HDifferenceWrapped:
    case KeyType::HsvDifferenceWrapped:
      return HsvDistance(s.type, s.keyHsv, ScaledHsvOf(r, g, b));
    case KeyType::VDifference:
      return BrightnessDistance(s.keyBrightness, BrightnessOf(r, g, b));
  }
  // Reached only when type holds none of the enum's values.
  return 0.0f;
}

void KeyRunPortable(const KernelSettings& settings, const PixelRun& run) {
  for (std::size_t i = 0; i < run.count; ++i) {
    const float d = KernelDistance(settings, run.r[i], run.g[i], run.b[i]);
    run.a[i] = AlphaFromDistance(d, settings.toleranceFactor, settings.curve);
  }
}

}  // namespace keyfade
