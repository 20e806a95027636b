#include "gimp/key_settings.h"

#include "keying/alpha_combine.h"
#include "keying/key_parameters.h"

namespace keyfade::gimp {
namespace {

// plug-in-keyfade's five types, as its scripts know them.
constexpr std::int32_t kFirstProcedureTypes = 5;

bool InRange(std::int32_t value, std::int32_t min, std::int32_t max) {
  return value >= min && value <= max;
}

std::string OutOfRange(const std::string& name, std::int32_t value, const std::string& range) {
  return "The " + name + " " + std::to_string(value) + " is not " + range + ".";
}

std::string FromTo(std::int32_t min, std::int32_t max) {
  return "from " + std::to_string(min) + " to " + std::to_string(max);
}

std::string TypeRange(std::int32_t types) {
  if (types == kFirstProcedureTypes) return "one of 0 to 4 (RGB, HSV, H, S or V difference)";
  return "one of 0 to " + std::to_string(types - 1) + " (the key types in the key-type parameter)";
}

bool IsByte(std::int32_t v) { return InRange(v, 0, 255); }

std::string MatteProblem(const KeySettings& settings) {
  const struct {
    const char* name;
    std::int32_t value;
    IntSetting setting;
  } ranged[] = {{"unblend width", settings.unblend, kUnblendSetting},
                {"levels black", settings.black, kLevelsBlackSetting},
                {"levels white", settings.white, kLevelsWhiteSetting},
                {"grow radius", settings.grow, kGrowSetting},
                {"choke radius", settings.choke, kChokeSetting},
                {"feather radius", settings.feather, kFeatherSetting}};
  for (const auto& r : ranged) {
    if (!r.setting.Holds(r.value)) {
      return OutOfRange(r.name, r.value, FromTo(r.setting.min, r.setting.max));
    }
  }
  if (settings.black >= settings.white) {
    return "The levels black " + std::to_string(settings.black) + " is not below the white " +
           std::to_string(settings.white) + ".";
  }
  if (settings.unblend > 0 && settings.invert == 0) {
    return "Removing the key color from edges needs invert on (the key color made "
           "transparent).";
  }
  if (!InRange(settings.extraKeyCount, 0, kExtraKeysMax)) {
    return OutOfRange("number of extra keys", settings.extraKeyCount, FromTo(0, kExtraKeysMax));
  }
  for (std::int32_t i = 0; i < settings.extraKeyCount; ++i) {
    const std::int32_t packed = settings.extraKeys[static_cast<std::size_t>(i)];
    if (!InRange(packed, 0, 0xffffff)) {
      return OutOfRange("extra key", packed,
                        "a color packed as red + 256 × green + 65536 × blue (0 to 16777215)");
    }
  }
  return {};
}

}  // namespace

std::string SettingsProblem(const KeySettings& settings, Procedure procedure) {
  const bool second = procedure == Procedure::Keyfade2;
  if (!IsByte(settings.red) || !IsByte(settings.green) || !IsByte(settings.blue)) {
    return "The key color is not a color of bytes 0 to 255.";
  }
  const std::int32_t types =
      second ? static_cast<std::int32_t>(kAllKeyTypeTexts.size()) : kFirstProcedureTypes;
  if (!InRange(settings.type, 0, types - 1)) {
    return OutOfRange("key type", settings.type, TypeRange(types));
  }
  const std::int32_t lowest = second ? 0 : kToleranceMin;
  if (!InRange(settings.tolerance, lowest, kToleranceMax)) {
    return OutOfRange("tolerance", settings.tolerance,
                      FromTo(lowest, kToleranceMax) + (second ? " (0 chooses it)" : ""));
  }
  if (!InRange(settings.curve, 0, 1)) return OutOfRange("curve", settings.curve, "0 or 1");
  if (!InRange(settings.invert, 0, 1)) return OutOfRange("invert", settings.invert, "0 or 1");
  if (!InRange(settings.combine, 0, 2)) {
    return OutOfRange("combine mode", settings.combine, "0 (replace), 1 (multiply) or 2 (min)");
  }
  if (settings.sample < 1 || settings.sample % 2 == 0) {
    return OutOfRange("sample size", settings.sample, "an odd whole number from 1");
  }
  // plug-in-keyfade takes no matte settings, so its own are the defaults, or the dialog's.
  return MatteProblem(settings);
}

KeyRequest RequestOf(const KeySettings& settings) {
  KeyRequest request;
  request.keys[0] = KeyColor{settings.red, settings.green, settings.blue};
  request.keyCount = 1 + settings.extraKeyCount;
  for (std::int32_t i = 0; i < settings.extraKeyCount; ++i) {
    request.keys[static_cast<std::size_t>(i) + 1] =
        KeyOfPdbColor(settings.extraKeys[static_cast<std::size_t>(i)]);
  }
  request.type = static_cast<KeyType>(settings.type);
  request.autoTolerance = settings.tolerance == 0;
  request.tolerance = request.autoTolerance ? kToleranceSetting.byDefault : settings.tolerance;
  request.curve = settings.curve != 0;
  request.invert = settings.invert != 0;
  request.combine = static_cast<Combine>(settings.combine);
  request.unblend = settings.unblend;
  request.levelsBlack = settings.black;
  request.levelsWhite = settings.white;
  request.grow = settings.grow;
  request.choke = settings.choke;
  request.feather = settings.feather;
  return request;
}

std::int32_t PdbColorOf(const KeyColor& key) {
  return key.red + 256 * key.green + 65536 * key.blue;
}

KeyColor KeyOfPdbColor(std::int32_t packed) {
  return KeyColor{packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff};
}

}  // namespace keyfade::gimp
