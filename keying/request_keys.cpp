/*
 * Prepares kernel settings for each key of a request and compares the keys' alphas at a pixel to
 * find its own key. Hue and brightness are worked out once per key here, then reused for each
 * pixel.
 */
#include "keying/request_keys.h"

#include "keying/alpha_from_distance.h"
#include "keying/portable_kernel.h"

namespace keyfade {

RequestKeys RequestKeysOf(const KeyRequest& request, std::int32_t tolerance) {
  RequestKeys keys;
  keys.count = request.keyCount;
  for (std::int32_t i = 0; i < request.keyCount; ++i) {
    const PassSettings pass = PassSettingsFor(request, tolerance, i);
    KernelSettings& k = keys.settings[static_cast<std::size_t>(i)];
    k.type = pass.type;
    k.key = pass.key;
    k.keyHsv = ScaledHsvOf(pass.key.red, pass.key.green, pass.key.blue);
    k.keyBrightness = BrightnessOf(pass.key.red, pass.key.green, pass.key.blue);
    k.toleranceFactor = pass.toleranceFactor;
    k.curve = pass.curve;
  }
  return keys;
}

KeyColor KeyOfPixel(const RequestKeys& keys, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return keys.settings[static_cast<std::size_t>(KeyIndexOfPixel(keys, r, g, b))].key;
}

std::int32_t KeyIndexOfPixel(const RequestKeys& keys, std::uint8_t r, std::uint8_t g,
                             std::uint8_t b) {
  // A single key needs no comparison; a count of 0 also gives index 0.
  if (keys.count <= 1) return 0;
  std::size_t best = 0;
  // Starts below 0 so that a first key with alpha 0 still counts.
  int bestAlpha = -1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(keys.count); ++i) {
    const KernelSettings& k = keys.settings[i];
    const int alpha = AlphaFromDistance(KernelDistance(k, r, g, b), k.toleranceFactor, k.curve);
    // Strictly greater, so alphas 40, 90, 90 give index 1.
    if (alpha > bestAlpha) {
      bestAlpha = alpha;
      best = i;
    }
  }
  return static_cast<std::int32_t>(best);
}

}  // namespace keyfade
