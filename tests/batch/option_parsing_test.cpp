// The command line as a pure function: every accepted form and every refusal.

#include <gtest/gtest.h>

#include "batch/batch_options.h"

namespace keyfade::batch {
namespace {

using Action = ParsedCommandLine::Action;

// Builds the argument list from plain literals, decoded as UTF-8. One literal is one argument,
// blanks and all, as if a shell had already split the line; an empty list gives an empty command
// line.
QStringList Words(std::initializer_list<const char*> words) {
  QStringList list;
  for (const char* word : words) list << QString::fromUtf8(word);
  return list;
}

// For lines that must be accepted. A refusal is recorded as a failure with the parser's own
// message, but the options are still returned, since gtest's ASSERT macros cannot be used in a
// function that returns a value. A caller's later checks therefore still run, so it must test an
// optional before reading through it.
BatchOptions MustRun(const QStringList& arguments) {
  const ParsedCommandLine parsed = ParseBatchOptions(arguments);
  EXPECT_EQ(parsed.action, Action::Run) << parsed.error.toStdString();
  return parsed.options;
}

// Gives only what a run requires here, an input, an output and a key, so every other value read
// below is a default. The expected values are written out as literals, so a changed default has to
// be changed here too.
TEST(BatchOptions, DefaultsAreThoseOfThePanel) {
  const BatchOptions options = MustRun(Words({"in.png", "-o", "out.png", "--key", "1,2,3"}));
  EXPECT_EQ(options.inputs, Words({"in.png"}));
  EXPECT_EQ(options.output, QStringLiteral("out.png"));
  // Stops here if the key is missing, because the next lines read through the optional.
  ASSERT_TRUE(options.key.has_value());
  EXPECT_EQ(options.key->red, 1);
  EXPECT_EQ(options.key->green, 2);
  EXPECT_EQ(options.key->blue, 3);
  EXPECT_FALSE(options.pick.has_value());
  EXPECT_EQ(options.type, KeyType::RgbDifference);
  EXPECT_EQ(options.tolerance, 128);
  EXPECT_EQ(options.sample, 1);
  EXPECT_FALSE(options.curve);
  EXPECT_EQ(options.combine, Combine::Replace);
  EXPECT_FALSE(options.invert);
  EXPECT_FALSE(options.mask);
}

// Covers both ways of giving a value, joined by an equals sign (--output=dir) and as the next
// argument, along with a blank inside a pair ("7, 9") and two inputs in a row. --sample is
// accepted here because --pick is present; with --key alone it is refused.
TEST(BatchOptions, EveryOptionIsRead) {
  const BatchOptions options =
      MustRun(Words({"a.png", "b.png", "--output=dir", "--pick", "7, 9", "--sample", "5", "--type",
                     "S difference", "--tolerance", "255", "--curve", "--combine", "multiply",
                     "--invert", "--mask"}));
  EXPECT_EQ(options.inputs, Words({"a.png", "b.png"}));
  EXPECT_EQ(options.output, QStringLiteral("dir"));
  ASSERT_TRUE(options.pick.has_value());
  EXPECT_EQ(options.pick->x, 7);
  EXPECT_EQ(options.pick->y, 9);
  EXPECT_EQ(options.sample, 5);
  EXPECT_EQ(options.type, KeyType::SDifference);
  EXPECT_EQ(options.tolerance, 255);
  EXPECT_TRUE(options.curve);
  EXPECT_EQ(options.combine, Combine::Multiply);
  EXPECT_TRUE(options.invert);
  EXPECT_TRUE(options.mask);
}

// Each type answers to its full name and to the letters before "difference", in upper or lower
// case. The match is otherwise exact: "rgbdifference" and "RGB diff" are among the refusals
// further down.
TEST(BatchOptions, KeyTypeNamesAndShortForms) {
  const struct {
    const char* name;
    KeyType type;
  } cases[] = {
      {"RGB difference", KeyType::RgbDifference},
      {"rgb", KeyType::RgbDifference},
      {"HSV difference", KeyType::HsvDifference},
      {"hsv", KeyType::HsvDifference},
      {"H difference", KeyType::HDifference},
      {"h", KeyType::HDifference},
      {"S difference", KeyType::SDifference},
      {"s", KeyType::SDifference},
      {"V difference", KeyType::VDifference},
      {"v", KeyType::VDifference},
      {"HSV", KeyType::HsvDifference},
      {"hsv DIFFERENCE", KeyType::HsvDifference},
      {"rgb difference", KeyType::RgbDifference},
      {"H", KeyType::HDifference},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MustRun(Words({"i", "-o", "o", "--key", "0,0,0", "--type", c.name})).type, c.type)
        << c.name;
  }
}

// A colour is three decimal numbers from 0 to 255 with optional blanks around each, or # and six
// hex digits in either case. For example, #A0b1C2 splits into A0, b1 and C2, which are 160, 177
// and 194.
TEST(BatchOptions, KeyColourForms) {
  const struct {
    const char* text;
    int red, green, blue;
  } cases[] = {
      {"0,0,0", 0, 0, 0},       {"255,128,7", 255, 128, 7}, {" 1 , 2 , 3 ", 1, 2, 3},
      {"#00ff80", 0, 255, 128}, {"#A0b1C2", 160, 177, 194},
  };
  for (const auto& c : cases) {
    const BatchOptions options = MustRun(Words({"i", "-o", "o", "--key", c.text}));
    ASSERT_TRUE(options.key.has_value()) << c.text;
    EXPECT_EQ(options.key->red, c.red) << c.text;
    EXPECT_EQ(options.key->green, c.green) << c.text;
    EXPECT_EQ(options.key->blue, c.blue) << c.text;
  }
}

// The double dash ends the options, so the word after it is taken as an input despite its dash.
// The output and the key have to come before it, or they would be read as inputs as well.
TEST(BatchOptions, InputsAfterDoubleDashMayStartWithADash) {
  const BatchOptions options = MustRun(Words({"-o", "o", "--key", "0,0,0", "--", "-in.png"}));
  EXPECT_EQ(options.inputs, Words({"-in.png"}));
}

TEST(BatchOptions, JobsMemoryCompressionAndRawFrames) {
  const BatchOptions defaults = MustRun(Words({"i", "-o", "o", "--key", "0,0,0"}));
  // Zero jobs and zero memory mean that the option was not given. The two cannot be confused with
  // a user's value, since "-j 0" and "--memory 0" are both refused.
  EXPECT_EQ(defaults.jobs, 0);
  EXPECT_EQ(defaults.memory, 0u);
  EXPECT_EQ(defaults.compression, kDefaultCompression);
  EXPECT_FALSE(defaults.raw.has_value());

  // Memory is in bytes unless a unit follows, and units are powers of 1024: "512M" is 512 shifted
  // left by 20, or 536870912. The largest case, 16777215T, is 2^64 - 2^40 and just fits in 64
  // bits; one more, 16777216T, would be 2^64 and is refused in the test of bad usage.
  const struct {
    // An initializer_list only refers to its words. They live as long as the array of cases
    // because the lists are written directly in its initialiser; a list copied out must not
    // outlive the array.
    std::initializer_list<const char*> words;
    int jobs;
    std::uint64_t memory;
    int compression;
  } cases[] = {
      {{"-j", "8"}, 8, 0, kDefaultCompression},
      {{"-j8"}, 8, 0, kDefaultCompression},
      {{"--jobs=3", "--memory", "512M"}, 3, 512ull << 20, kDefaultCompression},
      {{"--memory", "2g", "--compression", "0"}, 0, 2ull << 30, 0},
      {{"--memory", "3GiB", "--compression", "9"}, 0, 3ull << 30, 9},
      {{"--memory", "1000"}, 0, 1000, kDefaultCompression},
      {{"--memory", "16777215T"}, 0, 16777215ull << 40, kDefaultCompression},
  };
  for (const auto& c : cases) {
    // The case's words come after a line that is already complete, which also shows that options
    // may follow the input.
    const BatchOptions options =
        MustRun(Words({"i", "-o", "o", "--key", "0,0,0"}) + Words(c.words));
    EXPECT_EQ(options.jobs, c.jobs);
    EXPECT_EQ(options.memory, c.memory);
    EXPECT_EQ(options.compression, c.compression);
  }

  // With --raw, leaving out the input and output means the same as giving "-" for both, and the x
  // in the size may be a capital. A named file in either place is refused.
  for (const auto& words : {Words({"--raw", "1920x1080", "--key", "0,0,0"}),
                            Words({"--raw", "1920X1080", "--key", "0,0,0", "-", "-o", "-"})}) {
    const BatchOptions raw = MustRun(words);
    ASSERT_TRUE(raw.raw.has_value());
    EXPECT_EQ(*raw.raw, QSize(1920, 1080));
    EXPECT_EQ(raw.inputs, Words({"-"}));
    EXPECT_EQ(raw.output, QStringLiteral("-"));
  }
}

// The second line has no input and a tolerance below the range, yet it asks for help and gets it:
// neither fault may be reported first.
TEST(BatchOptions, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(ParseBatchOptions(Words({"--help"})).action, Action::Help);
  EXPECT_EQ(ParseBatchOptions(Words({"-h", "--tolerance", "0"})).action, Action::Help);
  EXPECT_EQ(ParseBatchOptions(Words({"--version"})).action, Action::Version);
}

TEST(BatchOptions, BadUsageIsRefusedWithAMessageNamingTheProblem) {
  // A new case should break one rule and keep the rest of its line sound, or the message may name
  // something else. The empty line breaks several and shows that the missing input is named first.
  // The long case gives six --key and three --pick, so neither kind exceeds 8 alone and only their
  // sum of 9 does. The --sample cases 4, 0 and -3 are refused, while 1, 3 and 5 are accepted
  // elsewhere in these tests.
  const struct {
    std::initializer_list<const char*> words;
    // A part of the expected message, not the whole. Where it is only an option's name, the rest
    // of the wording may change without failing the test; where it is a full sentence, the wording
    // is fixed.
    const char* mentions;
  } cases[] = {
      {{}, "no input"},
      {{"i", "--key", "0,0,0"}, "no output"},
      {{"i", "-o", "", "--key", "0,0,0"}, "no output"},
      {{"i", "-o", "o"}, "--key or --pick"},
      {{"i",     "-o",    "o",      "--key", "1,1,1",  "--key",  "2,2,2",
        "--key", "3,3,3", "--pick", "1,1",   "--pick", "2,2",    "--key",
        "4,4,4", "--key", "5,5,5",  "--key", "6,6,6",  "--pick", "3,3"},
       "--key and --pick give at most 8 keys in all, not 9"},
      {{"i", "-o", "o", "--key", "0,0,0", "--unblend", "6"},
       "--unblend takes the key colour out of the edges, so it needs --invert (the key colour "
       "made transparent)"},
      {{"i", "-o", "o", "--key", "0,0,0", "--invert", "--unblend", "0"},
       "--unblend \"0\" is not a whole number from 1 to 50"},
      {{"i", "-o", "o", "--key", "0,0,0", "--invert", "--unblend", "51"}, "--unblend \"51\""},
      {{"i", "-o", "o", "--key", "0,0,0", "--levels", "10"}, "--levels \"10\" is not B,W"},
      {{"i", "-o", "o", "--key", "0,0,0", "--levels", "20,20"}, "B below W"},
      {{"i", "-o", "o", "--key", "0,0,0", "--levels", "30,20"}, "--levels"},
      {{"i", "-o", "o", "--key", "0,0,0", "--levels", "0,256"}, "--levels"},
      {{"i", "-o", "o", "--key", "0,0,0", "--grow", "101"},
       "--grow \"101\" is not a whole number from 0 to 100"},
      {{"i", "-o", "o", "--key", "0,0,0", "--choke", "-1"}, "--choke"},
      {{"i", "-o", "o", "--key", "0,0,0", "--feather", "x"}, "--feather"},
      {{"i", "-o", "o", "--key", "0,0,0", "--grow", "1", "--grow", "2"}, "more than once"},
      {{"i", "-o", "o", "--key", "0,0,0", "--tolerance", "automatic"}, "nor auto"},
      {{"i", "-o", "o", "--key", "0,0,0", "--histogram", ""}, "--histogram"},
      {{"i", "j", "-o", "o", "--key", "0,0,0", "--histogram", "h.csv"}, "one input file"},
      {{"--raw", "4x4", "--key", "0,0,0", "--histogram", "h.csv"}, "one input file"},
      {{"i", "-o", "o", "--key", "0,0,0", "--type", "hwrap"}, "h-wrap"},
      {{"i", "-o", "o", "--key", "256,0,0"}, "--key"},
      {{"i", "-o", "o", "--key", "-1,0,0"}, "--key"},
      {{"i", "-o", "o", "--key", "1,2"}, "--key"},
      {{"i", "-o", "o", "--key", "1,2,3,4"}, "--key"},
      {{"i", "-o", "o", "--key", "#12345"}, "--key"},
      {{"i", "-o", "o", "--key", "#12345g"}, "--key"},
      {{"i", "-o", "o", "--key", "red"}, "--key"},
      {{"i", "-o", "o", "--pick", "1"}, "--pick"},
      {{"i", "-o", "o", "--pick", "-1,0"}, "--pick"},
      {{"i", "-o", "o", "--pick", "99999999999,0"}, "--pick"},
      {{"i", "-o", "o", "--pick", "1,1", "--sample", "4"}, "--sample"},
      {{"i", "-o", "o", "--pick", "1,1", "--sample", "0"}, "--sample"},
      {{"i", "-o", "o", "--pick", "1,1", "--sample", "-3"}, "--sample"},
      {{"i", "-o", "o", "--key", "0,0,0", "--sample", "3"}, "--sample needs --pick"},
      {{"i", "-o", "o", "--key", "0,0,0", "--type", "rgbdifference"}, "--type"},
      {{"i", "-o", "o", "--key", "0,0,0", "--type", "RGB diff"}, "\"RGB difference\""},
      {{"i", "-o", "o", "--key", "0,0,0", "--tolerance", "0"}, "--tolerance"},
      {{"i", "-o", "o", "--key", "0,0,0", "--tolerance", "256"}, "--tolerance"},
      {{"i", "-o", "o", "--key", "0,0,0", "--tolerance", "12.5"}, "--tolerance"},
      {{"i", "-o", "o", "--key", "0,0,0", "--tolerance", "+12"}, "--tolerance"},
      {{"i", "-o", "o", "--key", "0,0,0", "--tolerance", "1", "--tolerance", "2"},
       "more than once"},
      {{"i", "-o", "o", "-o", "p", "--key", "0,0,0"}, "more than once"},
      {{"i", "-o", "o", "--key", "0,0,0", "--combine", "add"}, "--combine"},
      {{"i", "-o", "o", "--key", "0,0,0", "--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"i", "-o", "o", "--key", "0,0,0", "--frobnicate=3"}, "unknown option \"--frobnicate\""},
      {{"i", "-o", "o", "--key", "0,0,0", "-q"}, "unknown option \"-q\""},
      {{"i", "-o"}, "-o"},
      {{"i", "-o", "o", "--key", "0,0,0", "-j", "0"}, "-j \"0\""},
      {{"i", "-o", "o", "--key", "0,0,0", "-j", "x"}, "-j"},
      {{"i", "-o", "o", "--key", "0,0,0", "--memory", "lots"}, "--memory"},
      {{"i", "-o", "o", "--key", "0,0,0", "--memory", "0"}, "--memory"},
      {{"i", "-o", "o", "--key", "0,0,0", "--memory", "16777216T"}, "--memory"},
      {{"i", "-o", "o", "--key", "0,0,0", "--compression", "10"}, "--compression"},
      {{"--raw", "640", "--key", "0,0,0"}, "--raw \"640\""},
      {{"--raw", "0x10", "--key", "0,0,0"}, "--raw"},
      {{"--raw", "100000x100000", "--key", "0,0,0"}, "--raw"},
      {{"--raw", "4x4", "--key", "0,0,0", "in.png"}, "no input file"},
      {{"--raw", "4x4", "--key", "0,0,0", "-o", "out.png"}, "no -o"},
      {{"--raw", "4x4", "--key", "0,0,0", "--mask"}, "--mask"},
      {{"-", "-", "-o", "o", "--key", "0,0,0"}, "only once"},
      {{"i", "-o", "o", "--screen", "--type", "rgb"}, "so it cannot be given with --type"},
      {{"i", "-o", "o", "--screen", "--invert", "--unblend", "6"},
       "cannot be given with --unblend"},
      {{"i", "-o", "o", "--screen", "--key", "0,255,0", "--pick", "1,1"}, "more than one key"},
      {{"i", "-o", "o", "--screen", "--tolerance", "auto"}, "--tolerance chosen automatically"},
      {{"i", "-o", "o", "--screen", "--histogram", "h.csv"}, "--histogram"},
  };
  // The checks in this loop do not stop the test, so one run reports every case that fails, each
  // with its command line.
  for (const auto& c : cases) {
    const QStringList words = Words(c.words);
    const ParsedCommandLine parsed = ParseBatchOptions(words);
    EXPECT_EQ(parsed.action, Action::BadUsage) << words.join(u' ').toStdString();
    EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.mentions)))
        << words.join(u' ').toStdString() << " -> " << parsed.error.toStdString();
  }
}

// Options may come in any order on the line, so this one scatters the keys among the others.
// --unblend is allowed because --invert is given, and --levels because 10 is below 200.
TEST(BatchOptions, TheStepsAfterCombineAndSeveralKeys) {
  const BatchOptions options =
      MustRun(Words({"i",      "-o",       "o",           "--pick",  "3,4",         "--key",
                     "1,2,3",  "--invert", "--unblend",   "6",       "--levels",    "10,200",
                     "--grow", "3",        "--choke",     "2",       "--feather",   "5",
                     "--pick", "0,0",      "--key",       "#ffffff", "--sample",    "3",
                     "--type", "hsv-wrap", "--tolerance", "AUTO",    "--histogram", "h.csv"}));
  // Keys and picks share one list in the order they were given: pick 3,4, key 1,2,3, pick 0,0, key
  // #ffffff. The size is checked first because the lines below index the list up to 3.
  ASSERT_EQ(options.keySources.size(), 4u);
  // A source without a colour is a pick, whose position is in `at`; a source with one came from
  // --key.
  EXPECT_FALSE(options.keySources[0].colour);
  EXPECT_EQ(options.keySources[0].at.x, 3);
  EXPECT_EQ(options.keySources[1].colour->blue, 3);
  EXPECT_FALSE(options.keySources[2].colour);
  EXPECT_EQ(options.keySources[2].at.y, 0);
  EXPECT_EQ(options.keySources[3].colour->red, 255);
  EXPECT_EQ(options.sample, 3);
  EXPECT_EQ(options.unblend, 6);
  // The pair "10,200" is split into two fields, black first. Equal or reversed values are refused,
  // so black is below white in accepted options.
  EXPECT_EQ(options.levelsBlack, 10);
  EXPECT_EQ(options.levelsWhite, 200);
  EXPECT_EQ(options.grow, 3);
  EXPECT_EQ(options.choke, 2);
  EXPECT_EQ(options.feather, 5);
  EXPECT_EQ(options.type, KeyType::HsvDifferenceWrapped);
  // The word is matched without regard to case, here as "AUTO". It sets a flag of its own, apart
  // from the number in `tolerance`.
  EXPECT_TRUE(options.autoTolerance);
  EXPECT_EQ(options.histogram, QStringLiteral("h.csv"));
  // The long name contains a comma and blanks, yet it is one argument and is not split as a colour
  // or a pair would be.
  EXPECT_EQ(
      MustRun(Words({"i", "-o", "o", "--key", "0,0,0", "--type", "H difference, wrapped"})).type,
      KeyType::HDifferenceWrapped);
  // Today's defaults refine nothing.
  EXPECT_FALSE(RefinesMatte(MustRun(Words({"i", "-o", "o", "--key", "0,0,0"}))));
}

// Blanks around a value are dropped alike for every option but a path, whose blanks are its own.
TEST(BatchOptions, TheScreenKeyNeedsNoKeyColour) {
  // Without --screen this line would be refused for want of --key or --pick. With it the list of
  // keys simply stays empty.
  const ParsedCommandLine found = ParseBatchOptions(Words({"i", "-o", "o", "--screen"}));
  ASSERT_EQ(found.action, Action::Run) << found.error.toStdString();
  EXPECT_TRUE(found.options.screen);
  EXPECT_TRUE(found.options.keySources.empty());
  // One key may still be given along with --screen, as may a tolerance in numbers and a choke. A
  // second key or an automatic tolerance would turn the line into a refusal.
  const ParsedCommandLine given = ParseBatchOptions(Words(
      {"i", "-o", "o", "--screen", "--key", "0,0,255", "--tolerance", "150", "--choke", "1"}));
  ASSERT_EQ(given.action, Action::Run) << given.error.toStdString();
  EXPECT_EQ(given.options.keySources.size(), 1u);
  EXPECT_EQ(given.options.tolerance, 150);
}

TEST(BatchOptions, BlanksAroundEveryValueAreDropped) {
  const struct {
    std::initializer_list<const char*> words;
    // A plain function pointer, which a lambda converts to only while it captures nothing. Each
    // one reads the field that its padded value should have reached; "#0a0b0c" ends in 0c, so blue
    // is 12.
    bool (*holds)(const BatchOptions&);
  } cases[] = {
      {{"--key", " #0a0b0c\t"}, [](const BatchOptions& o) { return o.key && o.key->blue == 12; }},
      {{"--pick", " 1,2 ", "--sample", " 3 "}, [](const BatchOptions& o) { return o.sample == 3; }},
      {{"--pick", "\t4,5"}, [](const BatchOptions& o) { return o.pick && o.pick->y == 5; }},
      {{"--type", " hsv "}, [](const BatchOptions& o) { return o.type == KeyType::HsvDifference; }},
      {{"--tolerance", " 7"}, [](const BatchOptions& o) { return o.tolerance == 7; }},
      {{"--combine", "min "}, [](const BatchOptions& o) { return o.combine == Combine::Min; }},
      {{"-j", " 2 "}, [](const BatchOptions& o) { return o.jobs == 2; }},
      {{"--memory", " 1G "}, [](const BatchOptions& o) { return o.memory == 1ull << 30; }},
      {{"--compression", " 1"}, [](const BatchOptions& o) { return o.compression == 1; }},
  };
  for (const auto& c : cases) {
    QStringList words = Words(c.words);
    // A run without --screen needs a key, so one is added where the case brings none. The search
    // compares whole arguments: a case written as "--key=1,2,3" would not be recognised and would
    // get a second key.
    if (!words.contains(QStringLiteral("--pick")) && !words.contains(QStringLiteral("--key"))) {
      words << QStringLiteral("--key") << QStringLiteral("0,0,0");
    }
    // The output is padded too, but as a path it must come back unchanged, which is checked for
    // each case below.
    const BatchOptions options = MustRun(Words({"i", "-o", " o "}) + words);
    EXPECT_TRUE(c.holds(options)) << words.join(u' ').toStdString();
    EXPECT_EQ(options.output, QStringLiteral(" o ")) << "a path keeps its blanks";
  }
  // The raw size is tried apart from the loop because --raw refuses the named input and output
  // that the loop adds.
  const BatchOptions raw = MustRun(Words({"--raw", " 4x3 ", "--key", "0,0,0"}));
  // Comparing the optional itself with a size is enough: an empty optional equals no size, so
  // nothing is read through it.
  EXPECT_EQ(raw.raw, QSize(4, 3));
  // A refusal quotes the value as it was given.
  EXPECT_EQ(
      ParseBatchOptions(Words({"i", "-o", "o", "--key", "0,0,0", "--tolerance", " 0 "})).error,
      QStringLiteral("--tolerance \" 0 \" is not a whole number from 1 to 255, nor auto"));
  // A value that looks like a placeholder of the message is quoted as it is, too.
  EXPECT_EQ(ParseBatchOptions(Words({"i", "-o", "o", "--key", "0,0,0", "--tolerance", "%2"})).error,
            QStringLiteral("--tolerance \"%2\" is not a whole number from 1 to 255, nor auto"));
}

}  // namespace
}  // namespace keyfade::batch
