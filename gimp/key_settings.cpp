#include "gimp/key_settings.h"

#include <climits>

#include "keying/alpha_combine.h"
#include "keying/key_parameters.h"

namespace keyfade::gimp {
namespace {

bool InRange(std::int32_t value, std::int32_t min, std::int32_t max) {
  return value >= min && value <= max;
}

std::string OutOfRange(const char* name, std::int32_t value, const std::string& range) {
  return std::string("The ") + name + " " + std::to_string(value) + " is not " + range + ".";
}

}  // namespace

std::string SettingsProblem(const KeySettings& settings) {
  const auto byte = [](std::int32_t v) { return InRange(v, 0, 255); };
  if (!byte(settings.red) || !byte(settings.green) || !byte(settings.blue)) {
    return "The key colour is not a colour of bytes 0 to 255.";
  }
  if (!InRange(settings.type, 0, static_cast<std::int32_t>(kKeyTypeTexts.size()) - 1)) {
    return OutOfRange("key type", settings.type, "one of 0 to 4 (RGB, HSV, H, S or V difference)");
  }
  if (!InRange(settings.tolerance, kToleranceMin, kToleranceMax)) {
    return OutOfRange(
        "tolerance", settings.tolerance,
        "from " + std::to_string(kToleranceMin) + " to " + std::to_string(kToleranceMax));
  }
  if (!InRange(settings.curve, 0, 1)) return OutOfRange("curve", settings.curve, "0 or 1");
  if (!InRange(settings.invert, 0, 1)) return OutOfRange("invert", settings.invert, "0 or 1");
  if (!InRange(settings.combine, 0, 2)) {
    return OutOfRange("combine mode", settings.combine, "0 (replace), 1 (multiply) or 2 (min)");
  }
  if (settings.sample < 1 || settings.sample % 2 == 0) {
    return OutOfRange("sample size", settings.sample, "an odd whole number from 1");
  }
  return {};
}

PassSettings PassSettingsOf(const KeySettings& settings) {
  PassSettings pass;
  pass.type = static_cast<KeyType>(settings.type);
  pass.key = KeyColor{settings.red, settings.green, settings.blue};
  pass.toleranceFactor = ToleranceFactor(settings.tolerance);
  pass.curve = settings.curve != 0;
  return pass;
}

}  // namespace keyfade::gimp
