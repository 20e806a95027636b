#pragma once
// What a check of settings finds wrong, as data: which setting, which rule of the catalogue
// (keying/settings_catalogue.h), which values. Each front end words it in its own terms with
// WordedProblem and its own ProblemWords: "--unblend" in the batch tool, "unblend" in Python,
// "the unblend argument" and "color" in GIMP.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "keying/settings_catalogue.h"

namespace keyfade {

enum class Rule : std::uint8_t {
  Range,     // values[0] (each of values[0..count) for a colour) lies outside the range
  Odd,       // values[0] is even
  Count,     // values[0] values were given; 1..most may be
  NeedsOn,   // the setting is given (or above 0) without `other` on
  Below,     // values[0] is not below `other`'s values[1]
  Excludes,  // the setting is on with `other` given: Tolerance for an automatic tolerance,
             // ExtraKeys for more than one key colour
};

struct SettingProblem {
  Setting setting = Setting::None;
  Rule rule = Rule::Range;
  std::array<std::int64_t, 3> values{};
  std::int32_t count = 1;         // how many of `values` the rule is about
  Setting other = Setting::None;  // NeedsOn, Below
  // The value was held to the PDB parameter's range and choices (PdbRange), not the engine's.
  bool pdb = false;
};

// The problem of one value of a whole-number, flag or choice setting against its range and
// its oddness, if any.
std::optional<SettingProblem> ValueProblem(Setting setting, std::int64_t value);

// The same against the setting's PDB parameter, whose choices may be more (PdbRange).
std::optional<SettingProblem> PdbValueProblem(Setting setting, std::int64_t value);

// How a front end names things in its sentences.
struct ProblemWords {
  // The setting's name in a sentence: "--unblend", "unblend", "the unblend argument".
  std::string (*name)(const SettingEntry& entry) = nullptr;
  // A flag's (or another setting's) being on or given: "--invert", "invert=True", "invert 1".
  std::string (*on)(const SettingEntry& entry) = nullptr;
  // A choice's value in a sentence: "min"; by default the catalogue's choice text (the
  // PDB's, for a problem of the PDB's range).
  std::string (*choice)(const SettingEntry& entry, std::size_t index) = nullptr;
  bool americanSpelling = false;  // "color" for "colour"
};

// The engine's own words: the settings' catalogue names ("levels black", "invert").
const ProblemWords& EngineWords();

// One sentence, without a capital or a full stop, for example "tolerance must be from 1 to
// 255, not 0" or "--unblend takes the key colour out of the edges, so it needs --invert (the
// key colour made transparent)".
std::string WordedProblem(const SettingProblem& problem, const ProblemWords& words);

// The text in GIMP's spelling: "colour" becomes "color".
std::string AmericanSpelling(std::string text);

}  // namespace keyfade
