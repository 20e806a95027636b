/*
 * Checks a KeyRequest against the settings catalogue and derives what the keying steps need from
 * it. WithField ties a Setting to its field, and both RequestValue and SetRequestValue go through
 * it, so the checks can walk the catalogue instead of naming fields. ProblemOfRequest stops at the
 * first problem, in the order keys, ranges, relations, screen key, and RequestProblem puts that
 * into words. The functions after it test nothing themselves and count on a request that has
 * passed.
 */
#include "keying/key_request.h"

#include <type_traits>

namespace keyfade {
namespace {

std::optional<SettingProblem> KeysProblem(const KeyRequest& request) {
  // The screen key finds its colour from the image when none is given.
  const bool found = request.screen && request.keyCount == 0;
  // With the screen key a count of 0 passes here and the loop below has nothing to check; without
  // it, 0 is a problem.
  if (!found && request.keyCount < 1) {
    return SettingProblem{
        .setting = Setting::Key, .rule = Rule::Count, .values = {request.keyCount, 0, 0}};
  }
  // Bounding the count here keeps the loop below inside the fixed array of keys.
  if (request.keyCount < 0 || static_cast<std::size_t>(request.keyCount) > kMaxKeys) {
    return SettingProblem{
        .setting = Setting::Key, .rule = Rule::Count, .values = {request.keyCount, 0, 0}};
  }
  const IntSetting& channel = EntryOf(Setting::Key).range;
  for (std::int32_t i = 0; i < request.keyCount; ++i) {
    const KeyColor& k = request.keys[static_cast<std::size_t>(i)];
    if (!channel.Holds(k.red) || !channel.Holds(k.green) || !channel.Holds(k.blue)) {
      // All three channels are reported even when just one is out of range, so the message can
      // show the whole colour.
      return SettingProblem{.setting = Setting::Key,
                            .rule = Rule::Range,
                            .values = {k.red, k.green, k.blue},
                            .count = 3};
    }
  }
  return std::nullopt;
}

}  // namespace

// Calls `visit` with the request's field of the setting (an int32, a bool or an enum),
// and gives false for the settings that are not the request's.
template <class Request, class Visit>
bool WithField(Request& request, Setting setting, Visit visit) {
  // Request is deduced as const or not, so one switch serves reading and writing. The comma drops
  // what visit returns and yields true.
  switch (setting) {
    case Setting::Type:
      return visit(request.type), true;
    case Setting::Tolerance:
      return visit(request.tolerance), true;
    case Setting::Curve:
      return visit(request.curve), true;
    case Setting::Invert:
      return visit(request.invert), true;
    case Setting::Combine:
      return visit(request.combine), true;
    case Setting::Unblend:
      return visit(request.unblend), true;
    case Setting::LevelsBlack:
      return visit(request.levelsBlack), true;
    case Setting::LevelsWhite:
      return visit(request.levelsWhite), true;
    case Setting::Grow:
      return visit(request.grow), true;
    case Setting::Choke:
      return visit(request.choke), true;
    case Setting::Feather:
      return visit(request.feather), true;
    case Setting::Screen:
      return visit(request.screen), true;
    // Setting::Key and Setting::ExtraKeys end here, without a call to visit.
    default:
      return false;
  }
}

std::optional<std::int64_t> RequestValue(const KeyRequest& request, Setting setting) {
  std::int64_t value = 0;
  if (!WithField(request, setting,
                 [&value](const auto& field) { value = static_cast<std::int64_t>(field); })) {
    return std::nullopt;
  }
  return value;
}

bool SetRequestValue(KeyRequest& request, Setting setting, std::int64_t value) {
  return WithField(request, setting, [value](auto& field) {
    using Field = std::remove_reference_t<decltype(field)>;
    // A flag takes any nonzero value as true; the other fields get a plain cast that checks
    // nothing.
    if constexpr (std::is_same_v<Field, bool>) {
      field = value != 0;
    } else {
      field = static_cast<Field>(value);
    }
  });
}

std::optional<SettingProblem> ProblemOfRequest(const KeyRequest& request) {
  if (auto problem = KeysProblem(request)) return problem;
  // The request's own settings, in the catalogue's order (the keys are read apart).
  for (const SettingEntry& entry : kSettingsCatalogue) {
    const std::optional<std::int64_t> value = RequestValue(request, entry.id);
    // Auto tolerance does not read the value.
    if (!value || (entry.id == Setting::Tolerance && request.autoTolerance)) continue;
    if (auto problem = ValueProblem(entry.id, *value)) return problem;
  }
  // Relations wait for a second loop so that they compare values already known to be in range.
  for (const SettingEntry& entry : kSettingsCatalogue) {
    if (!RequestValue(request, entry.id)) continue;
    const Setting setting = entry.id;
    const std::int64_t value = *RequestValue(request, setting);
    if (entry.below != Setting::None) {
      const std::int64_t other = *RequestValue(request, entry.below);
      // Equal values are a problem too: levels divide by white - black, so black 90 with white 90
      // would divide by zero.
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
      // A value of 0 means the setting is off and needs nothing. With unblend 2 and invert off,
      // the problem names unblend and carries invert as the other setting.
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
    // A setting counts as given when it differs from its default, so one set explicitly to its
    // default passes.
    if (*RequestValue(request, other) != EntryOf(other).range.byDefault) return excludes(other);
  }
  // WithField reaches neither autoTolerance nor keyCount, so both are tested by hand.
  if (request.autoTolerance) return excludes(Setting::Tolerance);
  if (request.keyCount > 1) return excludes(Setting::ExtraKeys);
  return std::nullopt;
}

std::string RequestProblem(const KeyRequest& request) {
  const std::optional<SettingProblem> problem = ProblemOfRequest(request);
  return problem ? WordedProblem(*problem, EngineWords()) : std::string();
}

// The index must be below keyCount. The tolerance is passed in because an automatic one differs
// from the request's field.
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

// When this is false, KeyInto writes the pass's alpha straight to the target and needs no matte.
bool RefinesMatte(const KeyRequest& request) {
  return request.unblend > 0 || request.levelsBlack != kLevelsBlackSetting.byDefault ||
         request.levelsWhite != kLevelsWhiteSetting.byDefault || request.grow > 0 ||
         request.choke > 0 || request.feather > 0;
}

// The reaches add up because each step reads the result of the one before. Unblend 2, grow 1,
// choke 1 and feather 3 give 6 + 1 + 1 + 9 = 17.
std::int32_t HaloOf(const KeyRequest& request) {
  // Unblend looks R away for its interior (a choke by R) and 2R further for the mean colour;
  // feather's three box blurs reach 3R.
  return 3 * request.unblend + request.grow + request.choke + 3 * request.feather;
}

}  // namespace keyfade
