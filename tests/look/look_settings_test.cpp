// Reading the host's look from its settings store, in a store of the test's own.
#include "look/look_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/failure.h"
#include "tests/look/temporary_look_store.h"

namespace keyfade {
namespace {

// gtest builds a new fixture for each test, so store_ has pointed XDG_CONFIG_HOME at a new, empty
// directory before the body runs. ReadLookSettings takes no path, and this redirection is what
// makes it read the test's file.
class LookSettingsTest : public ::testing::Test {
 protected:
  void WriteStore(const QByteArray& contents) { store_.Write(contents); }

  // Turns a read into a number that a table can hold: 0 when nothing is thrown, otherwise the
  // number of the Failure. An exception of another type passes through and fails the test.
  static int FailureNumberOfRead() {
    try {
      ReadLookSettings();
    } catch (const Failure& failure) {
      return failure.number();
    }
    return 0;
  }

  TemporaryLookStore store_;
};

TEST_F(LookSettingsTest, NoStoreGivesTheDefaultsAndCreatesNothing) {
  const LookSettings settings = ReadLookSettings();
  EXPECT_EQ(settings.Shine_Color, 14737632);
  EXPECT_EQ(settings.Shadow_Color, 2105376);
  EXPECT_EQ(settings.Half_Shine_Color, 12632256);
  EXPECT_EQ(settings.Half_Shadow_Color, 7368816);
  EXPECT_EQ(settings.Button_Fill_Color, 12632256);
  EXPECT_EQ(settings.Scroll_Fill_Color, 10392975);
  EXPECT_EQ(settings.Scroll_Bar_Color, 16777215);
  // Colours are packed with red in the lowest byte: 13694207 is 0xD0F4FF, which is red 255, green
  // 244 and blue 208.
  EXPECT_EQ(settings.Tab_Highlight_Color, 13694207);
  EXPECT_EQ(settings.Ruler_Color, 12118266);
  EXPECT_EQ(settings.Textbox_Fill_Color, 6706517);
  EXPECT_EQ(settings.Textbox_Text_Color, 8974079);
  EXPECT_EQ(settings.Special_Backdrop_Color, 10392975);
  EXPECT_EQ(settings.Special_Tool_Color, 12697289);
  EXPECT_EQ(settings.Special_Setting_Color, 12961206);
  EXPECT_EQ(settings.Special_Action_Color, 11911101);
  EXPECT_EQ(settings.Borderless_Buttons, 0);
  EXPECT_EQ(settings.Borderless_Scrollers, 0);
  EXPECT_EQ(settings.Borderless_Strings, 0);
  EXPECT_EQ(settings.Borderless_Tabs, 0);
  // Ties the literals above to DefaultLookSettings, which the later tests take as their expected
  // value.
  EXPECT_EQ(settings, DefaultLookSettings());
  // The store is the host's: reading it never writes there.
  EXPECT_TRUE(QDir(store_.home()).isEmpty());
}

TEST_F(LookSettingsTest, EntriesOutsideTheStartupGroupAreNotRead) {
  // Both keys are real ones with values unlike their defaults, so a reader that ignored the groups
  // would return 5 and 6 and be noticed.
  WriteStore("[General]\nShine_Color=5\n[Other]\nShadow_Color=6\n");
  EXPECT_EQ(ReadLookSettings(), DefaultLookSettings());
}

TEST_F(LookSettingsTest, StoredValuesReplaceTheirDefaultsOnly) {
  WriteStore(
      "[Startup]\nShine_Color=1\nScroll_Fill_Color = 2.5\nBorderless_Tabs=-3.5\n"
      "Textbox_Text_Color=\" 77 \"\n");
  LookSettings expected = DefaultLookSettings();
  expected.Shine_Color = 1;
  expected.Scroll_Fill_Color = 2;  // a half to the even neighbour
  // -3.5 lies halfway between -4 and -3 and goes to the even one. The stored number is kept as it
  // is, not reduced to 0 or 1.
  expected.Borderless_Tabs = -4;
  expected.Textbox_Text_Color = 77;
  EXPECT_EQ(ReadLookSettings(), expected);
}

TEST_F(LookSettingsTest, AValueThatDoesNotConvertStopsTheReading) {
  struct Case {
    const char* store;
    int number;
  };
  // 2147483648 is one more than a 32-bit integer holds, so it is a number that overflows. 1e400 is
  // far larger, yet its exponent already makes it no plain decimal.
  const Case cases[] = {
      {"[Startup]\nShadow_Color=\n", failure::kTypeMismatch},  // empty is not the default
      {"[Startup]\nShadow_Color=grey\n", failure::kTypeMismatch},
      {"[Startup]\nShadow_Color=1, 2\n", failure::kTypeMismatch},  // read as a list
      {"[Startup]\nShadow_Color=2147483648\n", failure::kOverflow},
      {"[Startup]\nShadow_Color=-99999999999\n", failure::kOverflow},
      // Keys this window applies nowhere are read, and fail, all the same.
      {"[Startup]\nRuler_Color=x\n", failure::kTypeMismatch},
      {"[Startup]\nBorderless_Tabs=1e400\n", failure::kTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    WriteStore(c.store);
    EXPECT_EQ(FailureNumberOfRead(), c.number);
  }
}

TEST_F(LookSettingsTest, TheFailureNamesTheKey) {
  WriteStore("[Startup]\nHalf_Shadow_Color=dark\n");
  // FailureNumberOfRead drops the description, so the failure is caught here. FAIL reports a read
  // that throws nothing.
  try {
    ReadLookSettings();
    FAIL() << "accepted";
  } catch (const Failure& failure) {
    EXPECT_TRUE(failure.description().contains(QStringLiteral("Half_Shadow_Color")));
    EXPECT_TRUE(failure.description().contains(QStringLiteral("dark")));
  }
}

TEST_F(LookSettingsTest, AChangedValueIsSeenByTheNextRead) {
  WriteStore("[Startup]\nButton_Fill_Color=1\n");
  EXPECT_EQ(ReadLookSettings().Button_Fill_Color, 1);
  WriteStore("[Startup]\nButton_Fill_Color=222\n");
  EXPECT_EQ(ReadLookSettings().Button_Fill_Color, 222);
  // With the file gone, the value has to fall back to its default and not stay at 222.
  QFile::remove(store_.filePath());
  EXPECT_EQ(ReadLookSettings().Button_Fill_Color, 12632256);
}

TEST_F(LookSettingsTest, AStoreThatCannotBeReadIsAFailure) {
  // A directory in the file's place cannot be opened as a file.
  ASSERT_TRUE(QDir().mkpath(store_.filePath()));
  // A store that exists but cannot be opened must be told apart from a missing one, which gives
  // the defaults.
  EXPECT_EQ(FailureNumberOfRead(), failure::kFileAccess);
}

}  // namespace
}  // namespace keyfade
