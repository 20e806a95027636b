#pragma once
// The filter's own parameters, defined once: the tolerance's range and default, how a
// tolerance becomes the pass's distance factor, and the texts that name the key types. The
// filter's window reads these; the other front ends read them through the settings
// catalogue (keying/settings_catalogue.h), whose tolerance and key type entries hold them.

#include <array>
#include <cstdint>
#include <string_view>

namespace keyfade {

inline constexpr std::int32_t kToleranceMin = 1;
inline constexpr std::int32_t kToleranceMax = 255;
inline constexpr std::int32_t kToleranceDefault = 128;

// The pass scales a distance by 255 minus the tolerance: a higher tolerance keeps more
// pixels opaque, and 255 keys nothing but the key colour itself.
constexpr std::int32_t ToleranceFactor(std::int32_t tolerance) { return 255 - tolerance; }

// The filter's window lists these five, indexed by KeyType's value: "RGB difference" is 0,
// ..., "V difference" is 4.
inline constexpr std::array<std::string_view, 5> kKeyTypeTexts = {
    "RGB difference", "HSV difference", "H difference", "S difference", "V difference"};

// Every type the engine keys with, the filter's five first, then the two whose hue wraps
// round the circle (5 and 6). The other front ends list these.
inline constexpr std::array<std::string_view, 7> kAllKeyTypeTexts = {
    "RGB difference", "HSV difference",        "H difference",           "S difference",
    "V difference",   "H difference, wrapped", "HSV difference, wrapped"};
// The short forms that command lines and element properties take, indexed alike.
inline constexpr std::array<std::string_view, 7> kKeyTypeShortForms = {
    "rgb", "hsv", "h", "s", "v", "h-wrap", "hsv-wrap"};
static_assert(kKeyTypeShortForms.size() == kAllKeyTypeTexts.size(),
              "every key type has a short form");

}  // namespace keyfade
