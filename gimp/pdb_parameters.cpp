/*
 * Builds the parameter lists of both procedures from the settings catalogue, so that names, ranges
 * and choices are written in one place. Small helpers turn a catalogue entry into a description,
 * Of joins it to the setting's PDB name, and ProcedureParameters puts the results in order. That
 * order is a contract: the plug-in registers the list as it stands and reads a script's arguments
 * by their position in it.
 */
#include "gimp/pdb_parameters.h"

#include <cctype>

#include "keying/setting_problem.h"

namespace keyfade::gimp {
namespace {

// plug-in-keyfade's five types, as its scripts know them.
constexpr std::size_t kFirstProcedureTypes = 5;

std::string Capitalised(std::string text) {
  // std::toupper takes values of unsigned char; a negative char passed straight to it would be
  // undefined behaviour.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::string Description(const SettingEntry& entry) {
  return AmericanSpelling(std::string(entry.description));
}

// "{ RGB difference (0), HSV difference (1) }", GIMP's form for an enumeration.
std::string Enumeration(std::span<const std::string_view> names, std::size_t count) {
  // The text starts with a space because it is appended to a description: FALSE and TRUE give " {
  // FALSE (0), TRUE (1) }". A name's index is the number that scripts pass, so the order of
  // `names` matters, and `count` must not exceed its size.
  std::string text = " {";
  for (std::size_t i = 0; i < count; ++i) {
    text += (i > 0 ? ", " : " ") + std::string(names[i]) + " (" + std::to_string(i) + ")";
  }
  return text + " }";
}

// "0 to 50: the width ...; 0 off. Needs invert".
std::string RangedDescription(const SettingEntry& entry) {
  std::string text = std::to_string(entry.range.min) + " to " + std::to_string(entry.range.max);
  // A limit set by another setting belongs to the range, so it goes before the colon; it is given
  // by that setting's PDB name, which is what a script's author sees in the list.
  if (entry.below != Setting::None) {
    text += ", below " + std::string(EntryOf(entry.below).names.pdbParameter);
  }
  text += ": " + Description(entry);
  if (entry.zeroIsOff) text += "; 0 off";
  if (entry.needs != Setting::None) {
    text += ". Needs " + std::string(EntryOf(entry.needs).names.pdbParameter);
  }
  return text;
}

PdbParameter Of(PdbType type, Setting setting, std::string description) {
  return PdbParameter{type, std::string(EntryOf(setting).names.pdbParameter),
                      std::move(description), setting};
}

PdbParameter Ranged(Setting setting) {
  return Of(PdbType::Int32, setting, RangedDescription(EntryOf(setting)));
}

PdbParameter FlagParameter(Setting setting) {
  static constexpr std::string_view kFlagNames[] = {"FALSE", "TRUE"};
  return Of(PdbType::Int32, setting,
            Capitalised(Description(EntryOf(setting))) + Enumeration(kFlagNames, 2));
}

// `count` is apart from the size of `names` so that a procedure can offer just the first of them,
// as plug-in-keyfade does with the key types.
PdbParameter ChoiceParameter(Setting setting, std::span<const std::string_view> names,
                             std::size_t count) {
  return Of(PdbType::Int32, setting,
            Capitalised(Description(EntryOf(setting))) + Enumeration(names, count));
}

// plug-in-keyfade2's key types: the engine's, then the screen key, which needs invert.
PdbParameter KeyTypeParameter() {
  const SettingEntry& type = EntryOf(Setting::Type);
  std::vector<std::string_view> names(type.choiceLabels.begin(), type.choiceLabels.end());
  // Enumeration numbers this last label with the count of the engine's labels, while the sentence
  // below prints kScreenType. The two must be equal: after six engine labels the screen type has
  // to be 6. An engine type added to the catalogue moves the label's number along.
  names.push_back(kScreenTypeLabel);
  return Of(PdbType::Int32, Setting::Type,
            Capitalised(Description(type)) + Enumeration(names, names.size()) + "; " +
                std::to_string(kScreenType) + " (" + std::string(kScreenTypeLabel) +
                ") keys a photographed screen (green or blue, unevenly lit, noisy) away "
                "against the screen's own color behind each pixel, each pixel's color "
                "unmixed from it and the screen's spill taken out; the key color is the "
                "screen's. It removes the screen, so it needs invert 1");
}

}  // namespace

// Gives 10 parameters for plug-in-keyfade and 18 for plug-in-keyfade2, the first ten in the same
// places in both. SettingsFromArguments in the plug-in's main file reads them by index, so a
// parameter added or moved here must be moved there too.
std::vector<PdbParameter> ProcedureParameters(Procedure procedure) {
  const bool second = procedure == Procedure::Keyfade2;
  const SettingEntry& type = EntryOf(Setting::Type);
  const SettingEntry& tolerance = EntryOf(Setting::Tolerance);
  std::vector<PdbParameter> parameters = {
      {PdbType::Int32, "run-mode",
       "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }"},
      {PdbType::Image, "image", "Input image"},
      {PdbType::Drawable, "drawable", "Input drawable"},
      Of(PdbType::Color, Setting::Key, Capitalised(Description(EntryOf(Setting::Key)))),
      second ? KeyTypeParameter()
             : ChoiceParameter(Setting::Type, type.choiceLabels, kFirstProcedureTypes),
      Of(PdbType::Int32, Setting::Tolerance,
         RangedDescription(tolerance) + (second ? "; 0 chooses it from the layer" : "")),
      FlagParameter(Setting::Curve),
      FlagParameter(Setting::Invert),
      ChoiceParameter(Setting::Combine, EntryOf(Setting::Combine).choices,
                      EntryOf(Setting::Combine).choices.size()),
      Of(PdbType::Int32, Setting::Sample,
         "Odd: " + Description(EntryOf(Setting::Sample)) + "; 1 when the key color is given"),
  };
  if (!second) return parameters;
  // These six take the indices 10 to 15, in this order.
  for (const Setting setting : {Setting::Unblend, Setting::LevelsBlack, Setting::LevelsWhite,
                                Setting::Grow, Setting::Choke, Setting::Feather}) {
    parameters.push_back(Ranged(setting));
  }
  const SettingEntry& extra = EntryOf(Setting::ExtraKeys);
  // GIMP gives an array with the number of its elements before it.
  parameters.push_back({PdbType::Int32, "num-extra-keys",
                        "0 to " + std::to_string(extra.most) + ": the number of keys besides " +
                            std::string(EntryOf(Setting::Key).names.pdbParameter)});
  // The array is the last argument, index 17, right behind its count at 16. A key of red 10, green
  // 20 and blue 30 is given as 10 + 5120 + 1966080 = 1971210.
  parameters.push_back(
      Of(PdbType::Int32Array, Setting::ExtraKeys,
         Capitalised(Description(extra)) + "; each red + 256 * green + 65536 * blue"));
  return parameters;
}

}  // namespace keyfade::gimp
