#include "keying/key_request.h"

namespace keyfade {
namespace {

std::string OutOfRange(const IntSetting& setting, std::int64_t value) {
  return std::string(setting.name) + " must be from " + std::to_string(setting.min) + " to " +
         std::to_string(setting.max) + ", not " + std::to_string(value);
}

bool IsByte(std::int32_t v) { return v >= 0 && v <= 255; }

}  // namespace

std::string RequestProblem(const KeyRequest& request) {
  if (request.screen && request.keyCount > 1) {
    return "the screen key keys one screen colour, not " + std::to_string(request.keyCount);
  }
  if (request.screen && request.unblend > 0) {
    return "the screen key takes the screen out of the edges itself, so it cannot be combined "
           "with unblend";
  }
  if (request.screen && request.autoTolerance) {
    return "the screen key measures the screen itself, so it takes no automatic tolerance";
  }
  const bool screenFound = request.screen && request.keyCount == 0;
  if (!screenFound &&
      (request.keyCount < 1 || static_cast<std::size_t>(request.keyCount) > kMaxKeys)) {
    return "there must be from 1 to " + std::to_string(kMaxKeys) + " keys, not " +
           std::to_string(request.keyCount);
  }
  for (std::int32_t i = 0; i < request.keyCount; ++i) {
    const KeyColor& k = request.keys[static_cast<std::size_t>(i)];
    if (!IsByte(k.red) || !IsByte(k.green) || !IsByte(k.blue)) {
      return "each channel of a key colour must be from 0 to 255, not " + std::to_string(k.red) +
             "," + std::to_string(k.green) + "," + std::to_string(k.blue);
    }
  }
  const auto type = static_cast<std::int32_t>(request.type);
  if (type < 0 || static_cast<std::size_t>(type) >= kAllKeyTypeTexts.size()) {
    return "the key type must be from 0 to " + std::to_string(kAllKeyTypeTexts.size() - 1) +
           ", not " + std::to_string(type);
  }
  if (!request.autoTolerance && !kToleranceSetting.Holds(request.tolerance)) {
    return OutOfRange(kToleranceSetting, request.tolerance);
  }
  const auto combine = static_cast<std::int32_t>(request.combine);
  if (combine < 0 || static_cast<std::size_t>(combine) >= kCombineTexts.size()) {
    return "combine must be " + std::string(kCombineTexts[0]) + ", " +
           std::string(kCombineTexts[1]) + " or " + std::string(kCombineTexts[2]) + ", not " +
           std::to_string(combine);
  }
  const struct {
    const IntSetting& setting;
    std::int32_t value;
  } ranged[] = {{kUnblendSetting, request.unblend},
                {kLevelsBlackSetting, request.levelsBlack},
                {kLevelsWhiteSetting, request.levelsWhite},
                {kGrowSetting, request.grow},
                {kChokeSetting, request.choke},
                {kFeatherSetting, request.feather}};
  for (const auto& r : ranged) {
    if (!r.setting.Holds(r.value)) return OutOfRange(r.setting, r.value);
  }
  if (request.levelsBlack >= request.levelsWhite) {
    return "levels black must be below levels white, not " + std::to_string(request.levelsBlack) +
           " against " + std::to_string(request.levelsWhite);
  }
  if (request.unblend > 0 && !request.invert && !request.screen) {
    return "unblend takes the key colour out of the edges, so it needs invert (the key colour "
           "made transparent)";
  }
  return {};
}

PassSettings PassSettingsFor(const KeyRequest& request, std::int32_t tolerance,
                             std::int32_t index) {
  PassSettings settings;
  settings.type = request.type;
  settings.key = request.keys[static_cast<std::size_t>(index)];
  settings.toleranceFactor = ToleranceFactor(tolerance);
  settings.curve = request.curve;
  return settings;
}

bool NeedsWholeImage(const KeyRequest& request) { return request.screen; }

bool RefinesMatte(const KeyRequest& request) {
  return request.unblend > 0 || request.levelsBlack != kLevelsBlackSetting.byDefault ||
         request.levelsWhite != kLevelsWhiteSetting.byDefault || request.grow > 0 ||
         request.choke > 0 || request.feather > 0;
}

std::int32_t HaloOf(const KeyRequest& request) {
  // Unblend looks R away for its interior (a choke by R) and 2R further for the mean colour;
  // feather's three box blurs reach 3R.
  return 3 * request.unblend + request.grow + request.choke + 3 * request.feather;
}

}  // namespace keyfade
