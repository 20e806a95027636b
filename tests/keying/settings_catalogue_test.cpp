// The catalogue itself: every setting named in every front end (or said not to be offered
// there), its default inside its range, and its relations pointing at settings that can hold
// them. Each front end's own test holds its list to the catalogue.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "keying/key_request.h"

namespace keyfade {
namespace {

std::string NameOf(const SettingEntry& entry) { return std::string(entry.range.name); }

TEST(SettingsCatalogue, EverySettingIsNamedInEveryFrontEnd) {
  for (const SettingEntry& entry : kSettingsCatalogue) {
    const struct {
      const char* frontEnd;
      std::string_view name;
    } names[] = {{"batch option", entry.names.batchOption},
                 {"Python keyword", entry.names.pythonKeyword},
                 {"GObject property", entry.names.objectProperty},
                 {"PDB parameter", entry.names.pdbParameter},
                 {"dialog label", entry.names.dialogLabel}};
    for (const auto& n : names) {
      EXPECT_FALSE(n.name.empty()) << "the setting \"" << NameOf(entry) << "\" has no "
                                   << n.frontEnd << ": give it one, or kNotOffered";
    }
    EXPECT_FALSE(entry.title.empty()) << NameOf(entry);
    EXPECT_FALSE(entry.description.empty()) << NameOf(entry);
  }
}

TEST(SettingsCatalogue, DefaultsLieInTheirRangesAndRelationsCanHold) {
  for (const SettingEntry& entry : kSettingsCatalogue) {
    const IntSetting& r = entry.range;
    EXPECT_LE(r.min, r.max) << NameOf(entry);
    if (entry.zeroMeans.empty()) {
      EXPECT_TRUE(r.Holds(r.byDefault)) << NameOf(entry) << " defaults to " << r.byDefault;
    } else {
      EXPECT_EQ(r.byDefault, 0) << NameOf(entry) << ": 0 is the machine's choice";
    }
    if (entry.kind == ValueKind::Choice) {
      EXPECT_EQ(entry.choices.size(), static_cast<std::size_t>(r.max - r.min + 1)) << NameOf(entry);
    }
    // The PDB's further choices follow the engine's, so that a choice's number is the same.
    if (!entry.pdbChoices.empty()) {
      EXPECT_EQ(entry.kind, ValueKind::Choice) << NameOf(entry);
      ASSERT_GT(entry.pdbChoices.size(), entry.choices.size()) << NameOf(entry);
      EXPECT_TRUE(std::equal(entry.choices.begin(), entry.choices.end(), entry.pdbChoices.begin()))
          << NameOf(entry);
    }
    if (entry.odd) {
      EXPECT_EQ(r.byDefault % 2, 1) << NameOf(entry);
    }
    if (entry.needs != Setting::None) {
      EXPECT_TRUE(entry.needsWhy.empty() || !EntryOf(entry.needs).gloss.empty())
          << NameOf(entry) << " needs a setting without the words that say what it is";
    }
    if (entry.below != Setting::None) {
      const IntSetting& other = EntryOf(entry.below).range;
      // Below the other's largest value, and the other above this one's smallest.
      EXPECT_LT(r.max, other.max + 1) << NameOf(entry);
      EXPECT_LT(r.byDefault, other.byDefault) << NameOf(entry);
    }
  }
}

TEST(SettingsCatalogue, ProblemsAreWordedInEachFrontEndsTerms) {
  KeyRequest request;
  request.unblend = 6;
  const std::optional<SettingProblem> problem = ProblemOfRequest(request);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->setting, Setting::Unblend);
  EXPECT_EQ(problem->rule, Rule::NeedsOn);
  EXPECT_EQ(problem->other, Setting::Invert);
  EXPECT_EQ(RequestProblem(request),
            "unblend takes the key colour out of the edges, so it needs invert (the key colour "
            "made transparent)");
  const ProblemWords options{
      .name = [](const SettingEntry& e) { return "--" + std::string(e.names.batchOption); },
      .on = [](const SettingEntry& e) { return "--" + std::string(e.names.batchOption); },
      .americanSpelling = true};
  EXPECT_EQ(WordedProblem(*problem, options),
            "--unblend takes the key color out of the edges, so it needs --invert (the key color "
            "made transparent)");

  request.invert = true;
  request.levelsBlack = 200;
  request.levelsWhite = 100;
  EXPECT_EQ(RequestProblem(request),
            "levels black must be below levels white, not 200 against 100");
  request.levelsBlack = 0;
  request.combine = static_cast<Combine>(3);
  EXPECT_EQ(RequestProblem(request), "combine must be replace, multiply or min, not 3");
  EXPECT_EQ(WordedProblem(*ValueProblem(Setting::Sample, 4), EngineWords()),
            "sample must be an odd whole number from 1, not 4");
}

// The PDB's key type 7 is the screen key: in the PDB's range, not in the engine's.
TEST(SettingsCatalogue, ThePdbsKeyTypesAreTheEnginesAndTheScreenKey) {
  EXPECT_FALSE(PdbValueProblem(Setting::Type, 7));
  ASSERT_TRUE(ValueProblem(Setting::Type, 7));
  EXPECT_EQ(WordedProblem(*ValueProblem(Setting::Type, 7), EngineWords()),
            "key type must be rgb, hsv, h, s, v, h-wrap or hsv-wrap, not 7");
  EXPECT_EQ(WordedProblem(*PdbValueProblem(Setting::Type, 8), EngineWords()),
            "key type must be rgb, hsv, h, s, v, h-wrap, hsv-wrap or Screen, not 8");
  // Where the PDB takes the engine's choices, its check is the engine's.
  EXPECT_EQ(PdbValueProblem(Setting::Combine, 3)->pdb, false);
  EXPECT_EQ(PdbValueProblem(Setting::Sample, 4)->rule, Rule::Odd);
}

}  // namespace
}  // namespace keyfade
