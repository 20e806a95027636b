#pragma once
// What the plug-in keys with: the procedure's parameters after the image and drawable, in
// their order, and the values remembered between runs. Plain data, so that GIMP can store
// it as bytes.

#include <cstdint>
#include <string>

#include "keying/build_alpha_plane.h"

namespace keyfade::gimp {

struct KeySettings {
  std::int32_t red = 255;  // the key colour's bytes
  std::int32_t green = 255;
  std::int32_t blue = 255;
  std::int32_t type = 0;  // KeyType: 0 "RGB difference" ... 4 "V difference"
  std::int32_t tolerance = kToleranceDefault;
  std::int32_t curve = 0;    // 0 or 1: the non-linear tolerance
  std::int32_t invert = 0;   // 0 or 1: 255 - keyed alpha, before it is combined
  std::int32_t combine = 0;  // Combine: 0 replace, 1 multiply, 2 min
  std::int32_t sample = 1;   // odd: the side of the square a pick averages
};

// Empty when every value lies in its range; otherwise one sentence that names the first
// value that does not.
std::string SettingsProblem(const KeySettings& settings);

// The keying pass's settings. `settings` has no problem.
PassSettings PassSettingsOf(const KeySettings& settings);

}  // namespace keyfade::gimp
