// The batch tool's options against the settings catalogue: every setting that the catalogue
// gives an option has its row, by that name, with the catalogue's range in its help and its
// relations as the catalogue words them.

#include <gtest/gtest.h>

#include "batch/batch_options.h"
#include "batch/option_table.h"

namespace keyfade::batch {
namespace {

// Searches by long name, written without its dashes (the messages below add them). The result
// points at the row inside the table, not at a copy, and is null when no row has the name, so a
// caller must check it before reading it.
const OptionRow* RowNamed(std::string_view longName) {
  for (const OptionRow& row : OptionTable()) {
    if (row.longName.toStdString() == longName) return &row;
  }
  return nullptr;
}

TEST(OptionCatalogue, EverySettingOfTheCatalogueHasItsOption) {
  for (const SettingEntry& entry : kSettingsCatalogue) {
    const std::string_view option = entry.names.batchOption;
    if (option == kNotOffered) continue;
    const OptionRow* row = RowNamed(option);
    // This check and the next stop the test at once, because the lines after them read through the
    // two pointers.
    ASSERT_NE(row, nullptr) << "the catalogue's setting \"" << entry.range.name << "\" is --"
                            << option << ", which the option table lacks";
    ASSERT_NE(row->setting, nullptr) << "--" << option << " does not say which setting it gives";
    // The levels' black and white share one option.
    EXPECT_EQ(row->setting->names.batchOption, option);
    // The catalogue gives the needed setting, the table the needed option, so the setting is
    // turned into its option's name before the two are compared.
    if (entry.needs != Setting::None) {
      EXPECT_EQ(row->needs.toStdString(), EntryOf(entry.needs).names.batchOption) << option;
    }
  }
  // The other direction: a row that points at a setting must carry that setting's option name.
  // Rows with a null setting belong to no catalogue entry and are passed over.
  for (const OptionRow& row : OptionTable()) {
    if (row.setting != nullptr) {
      EXPECT_EQ(row.setting->names.batchOption, row.longName.toStdString());
    }
  }
}

TEST(OptionCatalogue, WholeNumbersTakeTheCataloguesRange) {
  const struct {
    const char* option;
    IntSetting range;
  } cases[] = {{"--grow", kGrowSetting},
               {"--feather", kFeatherSetting},
               {"--compression", kCompressionSetting},
               {"--tolerance", kToleranceSetting},
               {"--unblend", OnRange(kUnblendSetting)}};
  for (const auto& c : cases) {
    // Both ends must be accepted and their outer neighbours refused: for --unblend, which runs
    // from 1 to 50, the values 1 and 50 run while 0 and 51 do not.
    for (const int value : {c.range.min, c.range.max, c.range.min - 1, c.range.max + 1}) {
      QStringList arguments = {QStringLiteral("in.png"),  QStringLiteral("-o"),
                               QStringLiteral("out.png"), QStringLiteral("--key"),
                               QStringLiteral("0,0,0"),   QString::fromLatin1(c.option),
                               QString::number(value)};
      // Without --invert even a value inside the range would be refused, and the check below would
      // fail for the wrong reason.
      if (std::string_view(c.option) == "--unblend") arguments << QStringLiteral("--invert");
      const ParsedCommandLine parsed = ParseBatchOptions(arguments);
      const bool inside = c.range.Holds(value);
      EXPECT_EQ(parsed.action == ParsedCommandLine::Action::Run, inside)
          << c.option << " " << value << ": " << parsed.error.toStdString();
    }
  }
  // The value 3 is within the range, so the missing --invert is the only ground for this refusal.
  EXPECT_EQ(
      ParseBatchOptions({QStringLiteral("in.png"), QStringLiteral("-o"), QStringLiteral("out.png"),
                         QStringLiteral("--key"), QStringLiteral("0,0,0"),
                         QStringLiteral("--unblend"), QStringLiteral("3")})
          .error,
      QStringLiteral("--unblend takes the key colour out of the edges, so it needs --invert "
                     "(the key colour made transparent)"));
}

}  // namespace
}  // namespace keyfade::batch
