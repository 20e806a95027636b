#include "gimp/key_settings.h"

#include <cctype>

#include "keying/alpha_combine.h"
#include "keying/key_parameters.h"
#include "keying/setting_problem.h"

namespace keyfade::gimp {
namespace {

// plug-in-keyfade's five types, as its scripts know them.
constexpr std::int32_t kFirstProcedureTypes = 5;

// A choice as the procedures take it: its number, then its name.
std::string ChoiceNumber(const SettingEntry& entry, std::size_t index) {
  return std::to_string(index) + " (" + std::string(PdbChoices(entry)[index]) + ")";
}

// The screen key's type as the procedures take it: "7 (Screen)".
std::string ScreenTypeNumber() {
  return ChoiceNumber(EntryOf(Setting::Type), static_cast<std::size_t>(kScreenType));
}

std::string ArgumentName(const SettingEntry& entry) {
  return "the " + std::string(entry.names.pdbParameter) + " argument";
}

std::string ArgumentOn(const SettingEntry& entry) {
  // The screen key is a key type here, not an argument of its own.
  if (entry.id == Setting::Screen) {
    return "key-type " + ScreenTypeNumber();
  }
  return std::string(entry.names.pdbParameter) + " 1";
}

// The procedures' words for the catalogue's problems: settings named as their arguments,
// flags given as 1, and GIMP's spelling.
const ProblemWords kArgumentWords{
    .name = ArgumentName, .on = ArgumentOn, .choice = ChoiceNumber, .americanSpelling = true};

// A sentence for a script: a capital and a full stop.
std::string Sentence(std::string words) {
  if (!words.empty()) {
    words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  }
  return words + ".";
}

std::string Worded(const SettingProblem& problem) {
  return Sentence(WordedProblem(problem, kArgumentWords));
}

bool InRange(std::int32_t value, std::int32_t min, std::int32_t max) {
  return value >= min && value <= max;
}

std::string KeyProblem(const KeySettings& settings) {
  const IntSetting& channel = EntryOf(Setting::Key).range;
  if (!channel.Holds(settings.red) || !channel.Holds(settings.green) ||
      !channel.Holds(settings.blue)) {
    return "The key color is not a color of bytes " + std::to_string(channel.min) + " to " +
           std::to_string(channel.max) + ".";
  }
  return {};
}

// plug-in-keyfade takes the first five types, and no 0 for the tolerance.
std::string FirstProcedureProblem(const KeySettings& settings) {
  if (!InRange(settings.type, 0, kFirstProcedureTypes - 1)) {
    return "The key-type argument must be from 0 to " + std::to_string(kFirstProcedureTypes - 1) +
           " (RGB, HSV, H, S or V difference), not " + std::to_string(settings.type) + ".";
  }
  if (const auto problem = ValueProblem(Setting::Tolerance, settings.tolerance)) {
    return Worded(*problem);
  }
  return {};
}

std::string ExtraKeysProblem(const KeySettings& settings) {
  const std::int32_t most = EntryOf(Setting::ExtraKeys).most;
  if (!InRange(settings.extraKeyCount, 0, most)) {
    return "The num-extra-keys argument must be from 0 to " + std::to_string(most) + ", not " +
           std::to_string(settings.extraKeyCount) + ".";
  }
  for (std::int32_t i = 0; i < settings.extraKeyCount; ++i) {
    const std::int32_t packed = settings.extraKeys[static_cast<std::size_t>(i)];
    if (!InRange(packed, 0, 0xffffff)) {
      return "The extra-keys argument holds " + std::to_string(packed) +
             ", not a color packed as red + 256 × green + 65536 × blue (0 to 16777215).";
    }
  }
  return {};
}

}  // namespace

std::string SettingsProblem(const KeySettings& settings, Procedure procedure) {
  if (std::string problem = KeyProblem(settings); !problem.empty()) return problem;
  if (procedure == Procedure::Keyfade) {
    if (std::string problem = FirstProcedureProblem(settings); !problem.empty()) return problem;
  } else if (const auto problem = PdbValueProblem(Setting::Type, settings.type)) {
    return Worded(*problem);
  } else if (settings.type == kScreenType && settings.invert != 1) {
    return Sentence("key-type " + ScreenTypeNumber() +
                    " removes the screen, so it needs invert 1 (the key color made "
                    "transparent), not " +
                    std::to_string(settings.invert));
  }
  // plug-in-keyfade2's tolerance 0 chooses it; the request's check reads the rest.
  if (procedure == Procedure::Keyfade2 && settings.tolerance != 0) {
    if (const auto problem = ValueProblem(Setting::Tolerance, settings.tolerance)) {
      return Sentence(WordedProblem(*problem, kArgumentWords) + ", or 0, which chooses it");
    }
  }
  const struct {
    Setting setting;
    std::int32_t value;
  } values[] = {{Setting::Curve, settings.curve},
                {Setting::Invert, settings.invert},
                {Setting::Combine, settings.combine},
                {Setting::Sample, settings.sample}};
  for (const auto& v : values) {
    if (const auto problem = ValueProblem(v.setting, v.value)) return Worded(*problem);
  }
  // Before the keys, which the request's check would count differently.
  if (std::string problem = ExtraKeysProblem(settings); !problem.empty()) return problem;
  // plug-in-keyfade takes no matte settings, so its own are the defaults, or the dialog's.
  KeyRequest request = RequestOf(settings);
  if (const auto problem = ProblemOfRequest(request)) return Worded(*problem);
  return {};
}

KeyRequest RequestOf(const KeySettings& settings) {
  KeyRequest request;
  request.keys[0] = KeyColor{settings.red, settings.green, settings.blue};
  request.keyCount = 1 + settings.extraKeyCount;
  for (std::int32_t i = 0; i < settings.extraKeyCount; ++i) {
    request.keys[static_cast<std::size_t>(i) + 1] =
        KeyOfPdbColor(settings.extraKeys[static_cast<std::size_t>(i)]);
  }
  // The screen type keys with the screen key, whose colour is the key color.
  request.screen = settings.type == kScreenType;
  request.type = request.screen ? KeyRequest().type : static_cast<KeyType>(settings.type);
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
