#include "keying/key_request.h"

namespace keyfade {
namespace {

// The request's settings that the check reads by value, in the catalogue's order.
constexpr Setting kRequestValues[] = {Setting::Type,        Setting::Tolerance,   Setting::Curve,
                                      Setting::Invert,      Setting::Combine,     Setting::Unblend,
                                      Setting::LevelsBlack, Setting::LevelsWhite, Setting::Grow,
                                      Setting::Choke,       Setting::Feather,     Setting::Screen};

std::optional<SettingProblem> KeysProblem(const KeyRequest& request) {
  // The screen key finds its colour from the image when none is given.
  const bool found = request.screen && request.keyCount == 0;
  if (!found && request.keyCount < 1) {
    return SettingProblem{
        .setting = Setting::Key, .rule = Rule::Count, .values = {request.keyCount, 0, 0}};
  }
  if (request.keyCount < 0 || static_cast<std::size_t>(request.keyCount) > kMaxKeys) {
    return SettingProblem{
        .setting = Setting::Key, .rule = Rule::Count, .values = {request.keyCount, 0, 0}};
  }
  const IntSetting& channel = EntryOf(Setting::Key).range;
  for (std::int32_t i = 0; i < request.keyCount; ++i) {
    const KeyColor& k = request.keys[static_cast<std::size_t>(i)];
    if (!channel.Holds(k.red) || !channel.Holds(k.green) || !channel.Holds(k.blue)) {
      return SettingProblem{.setting = Setting::Key,
                            .rule = Rule::Range,
                            .values = {k.red, k.green, k.blue},
                            .count = 3};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> RequestValue(const KeyRequest& request, Setting setting) {
  switch (setting) {
    case Setting::Type:
      return static_cast<std::int64_t>(request.type);
    case Setting::Tolerance:
      return request.tolerance;
    case Setting::Curve:
      return request.curve ? 1 : 0;
    case Setting::Invert:
      return request.invert ? 1 : 0;
    case Setting::Combine:
      return static_cast<std::int64_t>(request.combine);
    case Setting::Unblend:
      return request.unblend;
    case Setting::LevelsBlack:
      return request.levelsBlack;
    case Setting::LevelsWhite:
      return request.levelsWhite;
    case Setting::Grow:
      return request.grow;
    case Setting::Choke:
      return request.choke;
    case Setting::Feather:
      return request.feather;
    case Setting::Screen:
      return request.screen ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::optional<SettingProblem> ProblemOfRequest(const KeyRequest& request) {
  if (auto problem = KeysProblem(request)) return problem;
  for (const Setting setting : kRequestValues) {
    // Auto tolerance does not read the value.
    if (setting == Setting::Tolerance && request.autoTolerance) continue;
    if (auto problem = ValueProblem(setting, *RequestValue(request, setting))) return problem;
  }
  for (const Setting setting : kRequestValues) {
    const SettingEntry& entry = EntryOf(setting);
    const std::int64_t value = *RequestValue(request, setting);
    if (entry.below != Setting::None) {
      const std::int64_t other = *RequestValue(request, entry.below);
      if (value >= other) {
        return SettingProblem{.setting = setting,
                              .rule = Rule::Below,
                              .values = {value, other, 0},
                              .count = 2,
                              .other = entry.below};
      }
    }
    // The screen key removes the screen whatever invert says, so unblend needs none with it.
    if (entry.needs != Setting::None && value > 0 && !request.screen) {
      if (const auto other = RequestValue(request, entry.needs); other && *other == 0) {
        return SettingProblem{.setting = setting,
                              .rule = Rule::NeedsOn,
                              .values = {value, 0, 0},
                              .other = entry.needs};
      }
    }
  }
  return ScreenProblem(request);
}

std::optional<SettingProblem> ScreenProblem(const KeyRequest& request) {
  if (!request.screen) return std::nullopt;
  auto excludes = [](Setting other) {
    return SettingProblem{.setting = Setting::Screen, .rule = Rule::Excludes, .other = other};
  };
  for (const Setting other : EntryOf(Setting::Screen).excludes) {
    if (*RequestValue(request, other) != EntryOf(other).range.byDefault) return excludes(other);
  }
  if (request.autoTolerance) return excludes(Setting::Tolerance);
  if (request.keyCount > 1) return excludes(Setting::ExtraKeys);
  return std::nullopt;
}

std::string RequestProblem(const KeyRequest& request) {
  const std::optional<SettingProblem> problem = ProblemOfRequest(request);
  return problem ? WordedProblem(*problem, EngineWords()) : std::string();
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
