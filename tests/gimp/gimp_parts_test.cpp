// The plug-in's parts that need no GIMP: its settings' checks and request, the start key
// from a layer's border, and the strips that key a layer piece by piece.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gimp/background_worker.h"
#include "gimp/border_color.h"
#include "gimp/key_settings.h"
#include "gimp/rgba_keyer.h"

namespace keyfade::gimp {
namespace {

// One row of the table: a change made to default settings, the procedure whose rules apply, and
// the expected answer. The change is a plain function pointer, so its lambda cannot capture
// anything.
struct SettingsCase {
  const char* name;
  void (*change)(KeySettings&);
  Procedure procedure;
  const char* problem;  // nullptr: none; else a part of the sentence
};

// Limits are tried from both sides where that tells most: grow 100 passes and 101 does not, 7
// extra keys pass and 8 do not. Tolerance 0 and key type 7 appear under both procedures because
// only Keyfade2 takes them. A row that aims at one rule first satisfies the others, which is why
// unblend 51 also sets invert. Where two rules are broken, as with black 255 against the default
// white, the expected text fixes which is reported. The last row's 0x1000000 is 16777216, one more
// than three bytes can hold.
const SettingsCase kSettingsCases[] = {
    {"defaults", [](KeySettings&) {}, Procedure::Keyfade, nullptr},
    {"defaults2", [](KeySettings&) {}, Procedure::Keyfade2, nullptr},
    {"key_byte", [](KeySettings& s) { s.green = 256; }, Procedure::Keyfade, "key color is not"},
    {"tolerance_0_first", [](KeySettings& s) { s.tolerance = 0; }, Procedure::Keyfade,
     "The tolerance argument must be from 1 to 255, not 0."},
    {"tolerance_0_auto", [](KeySettings& s) { s.tolerance = 0; }, Procedure::Keyfade2, nullptr},
    {"tolerance_256", [](KeySettings& s) { s.tolerance = 256; }, Procedure::Keyfade2,
     "The tolerance argument must be from 1 to 255, not 256, or 0"},
    {"type_5_first", [](KeySettings& s) { s.type = 5; }, Procedure::Keyfade,
     "The key-type argument must be from 0 to 4 (RGB, HSV, H, S or V difference), not 5."},
    {"type_negative", [](KeySettings& s) { s.type = -1; }, Procedure::Keyfade2,
     "key-type argument must be 0 (rgb)"},
    {"type_7_screen", [](KeySettings& s) { s.type = 7, s.invert = 1; }, Procedure::Keyfade2,
     nullptr},
    {"type_7_first", [](KeySettings& s) { s.type = 7, s.invert = 1; }, Procedure::Keyfade,
     "The key-type argument must be from 0 to 4"},
    {"type_7_kept", [](KeySettings& s) { s.type = 7; }, Procedure::Keyfade2,
     "Key-type 7 (Screen) removes the screen, so it needs invert 1 (the key color made "
     "transparent), not 0."},
    {"type_7_unblend", [](KeySettings& s) { s.type = 7, s.invert = 1, s.unblend = 2; },
     Procedure::Keyfade2, "Key-type 7 (Screen) measures the screen behind each pixel"},
    {"type_7_auto", [](KeySettings& s) { s.type = 7, s.invert = 1, s.tolerance = 0; },
     Procedure::Keyfade2, "cannot be given with the tolerance argument chosen automatically"},
    {"type_8", [](KeySettings& s) { s.type = 8, s.invert = 1; }, Procedure::Keyfade2,
     "6 (hsv-wrap) or 7 (Screen), not 8."},
    {"sample_even", [](KeySettings& s) { s.sample = 4; }, Procedure::Keyfade2,
     "sample-size argument must be an odd whole number from 1, not 4"},
    {"unblend_50", [](KeySettings& s) { s.unblend = 50, s.invert = 1; }, Procedure::Keyfade2,
     nullptr},
    {"unblend_51", [](KeySettings& s) { s.unblend = 51, s.invert = 1; }, Procedure::Keyfade2,
     "The unblend argument must be from 0 to 50, not 51."},
    {"unblend_without_invert", [](KeySettings& s) { s.unblend = 6; }, Procedure::Keyfade2,
     "needs invert"},
    {"black_254_white_255", [](KeySettings& s) { s.black = 254; }, Procedure::Keyfade2, nullptr},
    {"black_255", [](KeySettings& s) { s.black = 255; }, Procedure::Keyfade2,
     "black argument must be from 0 to 254, not 255"},
    {"black_at_white", [](KeySettings& s) { s.black = 100, s.white = 100; }, Procedure::Keyfade2,
     "The black argument must be below the white argument, not 100 against 100."},
    {"white_0", [](KeySettings& s) { s.black = 0, s.white = 0; }, Procedure::Keyfade2,
     "white argument must be from 1 to 255, not 0"},
    {"grow_100", [](KeySettings& s) { s.grow = 100; }, Procedure::Keyfade2, nullptr},
    {"grow_101", [](KeySettings& s) { s.grow = 101; }, Procedure::Keyfade2,
     "grow argument must be from 0 to 100, not 101"},
    {"choke_negative", [](KeySettings& s) { s.choke = -1; }, Procedure::Keyfade2,
     "choke argument must be from 0 to 100, not -1"},
    {"feather_101", [](KeySettings& s) { s.feather = 101; }, Procedure::Keyfade2,
     "feather argument must be from 0 to 100, not 101"},
    {"extra_keys_7", [](KeySettings& s) { s.extraKeyCount = 7; }, Procedure::Keyfade2, nullptr},
    {"extra_keys_8", [](KeySettings& s) { s.extraKeyCount = 8; }, Procedure::Keyfade2,
     "num-extra-keys argument must be from 0 to 7, not 8"},
    {"extra_key_out_of_range",
     [](KeySettings& s) { s.extraKeyCount = 2, s.extraKeys[1] = 0x1000000; }, Procedure::Keyfade2,
     "extra-keys argument holds 16777216"},
};

class SettingsCheck : public ::testing::TestWithParam<SettingsCase> {};

// Each row starts from fresh default settings, so no change leaks into the next. SettingsProblem
// answers with an empty string when it has no objection, and otherwise with a sentence in which
// the row's text must occur.
TEST_P(SettingsCheck, NamesTheFirstValueOutOfRange) {
  const SettingsCase& c = GetParam();
  KeySettings settings;
  c.change(settings);
  const std::string problem = SettingsProblem(settings, c.procedure);
  if (c.problem == nullptr) {
    EXPECT_EQ(problem, "");
    // What passes the plug-in's check, the engine runs.
    EXPECT_EQ(RequestProblem(RequestOf(settings)), "") << "engine refuses " << c.name;
  } else {
    // A search instead of a comparison lets a row quote only the part of the sentence that matters
    // to it.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_EQ(problem.find("colour"), std::string::npos) << "GIMP spells it color: " << problem;
  }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only; googletest refuses others.
INSTANTIATE_TEST_SUITE_P(Table, SettingsCheck, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Almost every field gets a value of its own, so that one copied into the wrong place shows. The
// settings go straight to RequestOf, without SettingsProblem before it.
TEST(Request, CarriesEverySettingAndTheExtraKeysInOrder) {
  KeySettings s;
  s.red = 1, s.green = 2, s.blue = 3, s.type = 4, s.tolerance = 0, s.curve = 1, s.invert = 1,
  s.combine = 2, s.unblend = 5, s.black = 6, s.white = 7, s.grow = 8, s.choke = 9, s.feather = 10;
  s.extraKeyCount = 2;
  s.extraKeys = {PdbColorOf({10, 20, 30}), PdbColorOf({255, 0, 128})};
  const KeyRequest r = RequestOf(s);
  // The main key comes first and the two extra keys follow it.
  ASSERT_EQ(r.keyCount, 3);
  EXPECT_EQ(r.keys[0].red + r.keys[0].green + r.keys[0].blue, 6);
  // Two decimal digits for each channel make the order visible: 10, 20, 30 gives 100000 + 2000 +
  // 30 = 102030, and swapped channels give another number.
  EXPECT_EQ(r.keys[1].red * 10000 + r.keys[1].green * 100 + r.keys[1].blue, 102030);
  EXPECT_EQ(r.keys[2].red, 255);
  EXPECT_EQ(r.keys[2].green, 0);
  EXPECT_EQ(r.keys[2].blue, 128);
  // Red is in the lowest byte and blue in the highest: 10 + 5120 + 1966080 = 1971210.
  EXPECT_EQ(PdbColorOf({10, 20, 30}), 10 + 256 * 20 + 65536 * 30);
  EXPECT_EQ(r.type, KeyType::VDifference);
  EXPECT_TRUE(r.autoTolerance);
  EXPECT_TRUE(r.curve && r.invert);
  EXPECT_EQ(r.combine, Combine::Min);
  EXPECT_EQ((std::vector{r.unblend, r.levelsBlack, r.levelsWhite, r.grow, r.choke, r.feather}),
            (std::vector{5, 6, 7, 8, 9, 10}));
  // Tolerance 0 above asked for the automatic choice; a nonzero value must switch that off and
  // arrive unchanged.
  s.tolerance = 77;
  EXPECT_FALSE(RequestOf(s).autoTolerance);
  EXPECT_EQ(RequestOf(s).tolerance, 77);
}

// Lays the pixels out one after another, four bytes each. The values are narrowed to bytes, so
// they must be from 0 to 255.
std::vector<std::uint8_t> Pixels(const std::vector<std::array<int, 4>>& rgba) {
  std::vector<std::uint8_t> bytes;
  for (const auto& p : rgba) bytes.insert(bytes.end(), p.begin(), p.end());
  return bytes;
}

// In the first case 9, 9, 9 wins by two pixels to one, although one of the two is nearly
// transparent. In the tie both colors occur twice; 4, 4, 4 reaches two first, yet 5, 5, 5 is
// expected because it was seen first.
TEST(BorderColor, IsTheMostFrequentVisibleOneAndTheFirstSeenOnATie) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 4>> pixels;
    bool found;
    std::array<int, 3> color;
  } cases[] = {
      {"most_frequent", {{1, 2, 3, 255}, {9, 9, 9, 255}, {9, 9, 9, 10}}, true, {9, 9, 9}},
      // Its alpha does not matter, as long as it shows at all.
      {"transparent_left_out", {{0, 255, 0, 0}, {0, 255, 0, 0}, {7, 7, 7, 255}}, true, {7, 7, 7}},
      {"tie_first_seen",
       {{5, 5, 5, 255}, {4, 4, 4, 255}, {4, 4, 4, 255}, {5, 5, 5, 255}},
       true,
       {5, 5, 5}},
      {"all_transparent", {{1, 1, 1, 0}}, false, {}},
      {"none", {}, false, {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = Pixels(c.pixels);
    // The count is in pixels, not bytes, and is 0 in the last case.
    const auto got = MostFrequentColor(bytes.data(), c.pixels.size());
    ASSERT_EQ(got.has_value(), c.found) << c.name;
    // The rows that expect no color hold only a filler, which must not be compared.
    if (!got) continue;
    EXPECT_EQ((std::array{got->red, got->green, got->blue}), c.color) << c.name;
  }
}

TEST(Strips, CoverTheRowsOnceFromTileRowsWithTheirHaloInsideTheLayer) {
  // Rows 70..269 of 300, strips of 64 rows, a halo of 10.
  const std::vector<Strip> strips = PlanStrips(Span{70, 200}, 10, 300, 64, false);
  // Each entry is the core rows and then the rows to read, as first row and count. Cores are cut
  // at multiples of 64, not every 64 rows from the start: 70 to 127 is 58 rows, then two full
  // strips, then 256 to 269 with 14. The halo adds 10 rows on both sides, so the first strip reads
  // 78 rows from row 60.
  const std::vector<Strip> expected = {
      {{70, 58}, {60, 78}}, {{128, 64}, {118, 84}}, {{192, 64}, {182, 84}}, {{256, 14}, {246, 34}}};
  // The loop indexes `expected` by the number of strips, so a different size has to stop the test
  // here.
  ASSERT_EQ(strips.size(), expected.size());
  for (std::size_t i = 0; i < strips.size(); ++i) {
    EXPECT_EQ(strips[i].core, expected[i].core) << i;
    EXPECT_EQ(strips[i].read, expected[i].read) << i;
  }
  // At the layer's edges the halo stops; with auto tolerance the rows are one strip.
  EXPECT_EQ(PlanStrips(Span{0, 300}, 10, 300, 64, false).front().read, (Span{0, 74}));
  // The last core is rows 256 to 299. Its halo adds 10 rows above and none below, as the layer
  // ends there: 54 rows from 246.
  EXPECT_EQ(PlanStrips(Span{0, 300}, 10, 300, 64, false).back().read, (Span{246, 54}));
  const std::vector<Strip> whole = PlanStrips(Span{5, 100}, 3, 300, 64, true);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].core, (Span{5, 100}));
  // A halo of 3 around rows 5 to 104 reads rows 2 to 107, which is 106 rows.
  EXPECT_EQ(whole[0].read, (Span{2, 106}));
  EXPECT_TRUE(PlanStrips(Span{0, 0}, 0, 300, 64, false).empty());
}

// A layer keyed in strips, each with its halo, gives the bytes of the layer keyed whole.
TEST(Strips, GiveTheWholeLayersBytes) {
  // 131 rows do not divide by the strip height of 16 used below: eight strips are full and the
  // ninth has 3 rows.
  constexpr int kWidth = 97, kHeight = 131;
  std::vector<std::uint8_t> layer(std::size_t{4} * kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = layer.data() + 4 * (y * kWidth + x);
      // A disc of radius 30 around column 48, row 60. Strip borders at rows 32, 48, 64 and 80 run
      // through it, so an error at a seam meets subject pixels and not just the even background.
      const bool subject = (x - 48) * (x - 48) + (y - 60) * (y - 60) < 900;
      p[0] = static_cast<std::uint8_t>(subject ? 200 - x : 20 + (x * y) % 7);
      p[1] = static_cast<std::uint8_t>(subject ? 90 + y % 30 : 230 - (x + y) % 5);
      p[2] = static_cast<std::uint8_t>(subject ? 60 : 30);
      // Every eleventh column starts with alpha 155, so the comparison covers layers that are
      // already partly transparent.
      p[3] = static_cast<std::uint8_t>(255 - (x % 11 == 0 ? 100 : 0));
    }
  }
  KeySettings base;
  // The key is the background's base color. The tolerance must stay nonzero, since 0 asks for the
  // automatic choice, for which the rows are kept in one strip, while the loop below plans
  // several.
  base.red = 20, base.green = 230, base.blue = 30, base.invert = 1, base.tolerance = 150;
  struct Case {
    const char* name;
    void (*change)(KeySettings&);
  } cases[] = {
      {"plain", [](KeySettings&) {}},
      {"two_keys",
       [](KeySettings& s) {
         // This key lies near the disc's own colors (green 90 to 119, blue 60), so the second key
         // has pixels to act on as the first has in the background.
         s.extraKeyCount = 1, s.extraKeys[0] = PdbColorOf({200, 100, 60});
       }},
      {"grow_choke", [](KeySettings& s) { s.grow = 3, s.choke = 5; }},
      {"feather", [](KeySettings& s) { s.feather = 4; }},
      {"unblend_levels", [](KeySettings& s) { s.unblend = 3, s.black = 20, s.white = 230; }},
  };
  for (const Case& c : cases) {
    KeySettings settings = base;
    c.change(settings);
    // Guards the table: a new case with settings that the plug-in would refuse stops here instead
    // of comparing meaningless results.
    ASSERT_EQ(SettingsProblem(settings, Procedure::Keyfade2), "") << c.name;
    const KeyRequest request = RequestOf(settings);
    // Key works in place, so the reference result needs its own copy and `layer` stays unkeyed for
    // the strips.
    std::vector<std::uint8_t> whole = layer;
    RgbaKeyer().Key(request, whole.data(), kWidth, kHeight, 4 * kWidth);

    // Strips of 16 rows of the columns 10..79, read with the halo on every side.
    const Span columns{10, 70};
    const Span read = WithHalo(columns, HaloOf(request), kWidth);
    std::vector<std::uint8_t> pieced = layer;
    // One keyer serves all strips of a case, so anything it keeps from one block to the next must
    // not change the result, even when the block's height changes.
    RgbaKeyer keyer;
    for (const Strip& strip : PlanStrips(Span{0, kHeight}, HaloOf(request), kHeight, 16, false)) {
      std::vector<std::uint8_t> block(std::size_t{4} * read.count * strip.read.count);
      for (int y = 0; y < strip.read.count; ++y) {
        // The source is the unkeyed layer, not `pieced`: a strip's halo overlaps rows that the
        // strip before it has already written, and reading those back would key them twice. The
        // block is packed, with read.count pixels to a row.
        std::memcpy(block.data() + 4 * y * read.count,
                    layer.data() + 4 * ((strip.read.first + y) * kWidth + read.first),
                    std::size_t{4} * read.count);
      }
      keyer.Key(request, block.data(), read.count, strip.read.count, 4 * read.count);
      for (int y = 0; y < strip.core.count; ++y) {
        // Only the core goes back; the halo was there just to give the core its surroundings. With
        // a halo of 4, for example, the strip at row 16 is read from row 12 and column 6, so its
        // core starts at row 4, pixel 4 of the block.
        std::memcpy(pieced.data() + 4 * ((strip.core.first + y) * kWidth + columns.first),
                    block.data() + 4 * ((strip.core.first - strip.read.first + y) * read.count +
                                        columns.first - read.first),
                    std::size_t{4} * columns.count);
      }
    }
    long long wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      const std::size_t row = std::size_t{4} * (y * kWidth + columns.first);
      // Compares columns 10 to 79 only, as the strips wrote no others. Each differing row adds 1,
      // however many of its bytes differ.
      wrong += std::memcmp(whole.data() + row, pieced.data() + row, 4 * columns.count) != 0;
    }
    EXPECT_EQ(wrong, 0) << c.name << ": rows that differ";
  }
}

// Wait is both the point after which a job's results may be read and the place where its exception
// comes out. The jobs write to plain local variables, so every read must come after Wait or after
// the worker's destruction.
TEST(BackgroundWorker, RunsEachJobOnItsOwnThreadAndHandsBackWhatItThrew) {
  BackgroundWorker worker;
  std::thread::id ran;
  worker.Start([&] { ran = std::this_thread::get_id(); });
  worker.Wait();
  EXPECT_NE(ran, std::this_thread::get_id());
  // An exception leaving a thread's function would end the program, so the worker has to catch it
  // and throw it again from Wait, on the caller's thread.
  worker.Start([] { throw std::runtime_error("no scratch"); });
  EXPECT_THROW(worker.Wait(), std::runtime_error);
  // The next job starts afresh, and destruction waits for one still running.
  int done = 0;
  worker.Start([&] { done = 1; });
  // This Wait must not throw: the exception of the job before has been handed over once and is
  // gone.
  worker.Wait();
  EXPECT_EQ(done, 1);
  {
    // The inner scope ends without a Wait. The job sleeps 20 ms so that it is most likely still
    // running when the destructor starts, and `done` is declared outside so that it outlives the
    // worker.
    BackgroundWorker busy;
    busy.Start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done = 2;
    });
  }
  // Holds 2 only if the destructor let the job finish; otherwise the 1 of the earlier job would
  // still be there.
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace keyfade::gimp
