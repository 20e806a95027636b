/*
 * Checks one value against a setting's catalogue range and oddness, and turns a problem found
 * there or elsewhere into one sentence. The checks return plain data or nullopt; WordedProblem
 * later picks the sentence by the problem's rule, asks the caller's ProblemWords for the settings'
 * names, and applies the spelling change last, so it reaches those names too. The catalogue
 * lookups have no bounds check, so neither `setting` nor an `other` that the rule reads may be
 * Setting::None.
 */
#include "keying/setting_problem.h"

namespace keyfade {
namespace {

std::string Text(std::string_view text) { return std::string(text); }

std::string CatalogueName(const SettingEntry& entry) { return Text(entry.range.name); }

// "a, b or c".
std::string Choices(const ProblemWords& words, const SettingEntry& entry,
                    std::span<const std::string_view> choices) {
  std::string text;
  const std::size_t n = choices.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += i + 1 == n ? " or " : ", ";
    // With the PDB's choices, `i` can run past the end of entry.choices, so a front end's `choice`
    // must cope with that.
    text += words.choice != nullptr ? words.choice(entry, i) : Text(choices[i]);
  }
  return text;
}

std::string RangeSentence(const SettingProblem& problem, const ProblemWords& words) {
  const SettingEntry& entry = EntryOf(problem.setting);
  const std::string name = words.name(entry);
  const IntSetting& range = entry.range;
  // A colour given whole: 0, 300, 0 ends in "not 0,300,0". `count` must not exceed the three
  // places of `values`.
  if (problem.count > 1) {
    std::string given;
    for (std::int32_t i = 0; i < problem.count; ++i) {
      given += (i > 0 ? "," : "") + std::to_string(problem.values[static_cast<std::size_t>(i)]);
    }
    return "each channel of a " + name + " must be from " + std::to_string(range.min) + " to " +
           std::to_string(range.max) + ", not " + given;
  }
  const std::string value = std::to_string(problem.values[0]);
  switch (entry.kind) {
    case ValueKind::Choice:
      return name + " must be " +
             Choices(words, entry, problem.pdb ? PdbChoices(entry) : entry.choices) + ", not " +
             value;
    case ValueKind::Flag:
      return name + " must be 0 or 1, not " + value;
    default:
      break;
  }
  // The type's own limit would tell a reader nothing, so only the lower bound is named: "sample
  // must be a whole number from 1, not 0".
  if (range.max == catalogue::kLargestInt32) {
    return name + " must be a whole number from " + std::to_string(range.min) + ", not " + value;
  }
  return name + " must be from " + std::to_string(range.min) + " to " + std::to_string(range.max) +
         ", not " + value;
}

std::string Sentence(const SettingProblem& problem, const ProblemWords& words) {
  const SettingEntry& entry = EntryOf(problem.setting);
  switch (problem.rule) {
    case Rule::Range:
      return RangeSentence(problem, words);
    case Rule::Odd:
      return words.name(entry) + " must be an odd whole number from " +
             std::to_string(entry.range.min) + ", not " + std::to_string(problem.values[0]);
    case Rule::Count: {
      // Only the key itself is required; extra keys may number from 0 to 7.
      const std::int32_t least = problem.setting == Setting::Key ? 1 : 0;
      return "there must be from " + std::to_string(least) + " to " + std::to_string(entry.most) +
             " " + (problem.setting == Setting::Key ? std::string("keys") : words.name(entry)) +
             ", not " + std::to_string(problem.values[0]);
    }
    case Rule::NeedsOn: {
      const SettingEntry& other = EntryOf(problem.other);
      // Sample has no reason text and gets the short form. An entry with one needs a gloss on the
      // other setting, or the brackets would be empty.
      if (entry.needsWhy.empty()) return words.name(entry) + " needs " + words.on(other);
      return words.name(entry) + " " + Text(entry.needsWhy) + ", so it needs " + words.on(other) +
             " (" + Text(other.gloss) + ")";
    }
    case Rule::Excludes: {
      const SettingEntry& other = EntryOf(problem.other);
      std::string given = other.kind == ValueKind::Flag ? words.on(other) : words.name(other);
      if (problem.other == Setting::Tolerance) given = words.name(other) + " chosen automatically";
      if (problem.other == Setting::ExtraKeys) given = "more than one key colour";
      return words.on(entry) + " " + Text(entry.excludesWhy) + ", so it cannot be given with " +
             given;
    }
    case Rule::Below:
      return words.name(entry) + " must be below " + words.name(EntryOf(problem.other)) + ", not " +
             std::to_string(problem.values[0]) + " against " + std::to_string(problem.values[1]);
  }
  // Reached only if `rule` holds none of the enumerators.
  return {};
}

// A value against `range`, the setting's own or its PDB parameter's (`pdb`).
std::optional<SettingProblem> ProblemIn(Setting setting, const IntSetting& range,
                                        std::int64_t value, bool pdb) {
  // The range comes first, so a sample of 0 is reported as out of range, and 4 as not odd.
  if (!range.Holds(value)) {
    return SettingProblem{
        .setting = setting, .rule = Rule::Range, .values = {value, 0, 0}, .pdb = pdb};
  }
  if (EntryOf(setting).odd && value % 2 == 0) {
    return SettingProblem{.setting = setting, .rule = Rule::Odd, .values = {value, 0, 0}};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SettingProblem> ValueProblem(Setting setting, std::int64_t value) {
  return ProblemIn(setting, EntryOf(setting).range, value, false);
}

std::optional<SettingProblem> PdbValueProblem(Setting setting, std::int64_t value) {
  const SettingEntry& entry = EntryOf(setting);
  // One past the engine's last key type passes here but fails in ValueProblem.
  return ProblemIn(setting, PdbRange(entry), value, !entry.pdbChoices.empty());
}

const ProblemWords& EngineWords() {
  // `choice` stays null, so Choices falls back on the catalogue's texts.
  static const ProblemWords words{.name = CatalogueName, .on = CatalogueName};
  return words;
}

std::string WordedProblem(const SettingProblem& problem, const ProblemWords& words) {
  std::string sentence = Sentence(problem, words);
  return words.americanSpelling ? AmericanSpelling(std::move(sentence)) : sentence;
}

std::string AmericanSpelling(std::string text) {
  // Searching without the first letter finds "colour" and "Colour" alike and keeps the capital.
  for (std::size_t at = 0; (at = text.find("olour", at)) != std::string::npos;) {
    if (at > 0 && (text[at - 1] == 'c' || text[at - 1] == 'C')) {
      text.replace(at, 5, "olor");
    } else {
      // Steps over a match in another word, such as "dolour", which find would otherwise return
      // for ever.
      at += 5;
    }
  }
  return text;
}

}  // namespace keyfade
