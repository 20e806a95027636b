// keyfade-batch end to end: every option on a small fixture, and every bad input giving a
// clear message, a non-zero exit and no file half written or lost.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "batch/histogram_file.h"
#include "keying/auto_tolerance.h"
#include "keying/key_parameters.h"
#include "keying/key_pixels.h"
#include "tests/batch/batch_fixtures.h"

namespace keyfade::batch {
namespace {

using namespace keyfade::batch::testing;

// Lets a case mix plain literals and QString variables in one braced list, each converted to
// QString.
QStringList Words(std::initializer_list<QString> words) { return QStringList(words); }

// Gives each test its own temporary folder with the sample image in it as in.png. The folder goes
// with the fixture, so tests cannot see each other's files.
class BatchToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that was not made.
    ASSERT_TRUE(dir_.isValid());
    input_ = Path("in.png");
    image_ = SampleImage();
    // PNG is lossless and holds alpha, so the program reads the very pixels that image_ keeps for
    // comparison.
    WriteFile(input_, Encoded(image_, "png"));
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  // QDir::System makes the listing include FIFOs, which BadInputsFailClearlyAndWriteNothing
  // creates. The names come sorted, so two listings can be compared directly.
  QStringList Entries() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
  }

  // Runs with `arguments` and checks that the output has the input's colour channels
  // and, as alpha, `expected`.
  void ExpectKeyed(const QStringList& arguments, const QByteArray& expected) {
    const QString output = Path("out.png");
    // Without this, the output of an earlier case could pass for the output of this one.
    QFile::remove(output);
    const ToolRun run = RunTool(QStringList{input_, QStringLiteral("-o"), output} + arguments);
    const std::string what = arguments.join(u' ').toStdString();
    // A fatal assertion leaves this helper but not the calling test, so the caller's loop goes on
    // with its next case; the arguments in the message tell the cases apart.
    ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.standardError.toStdString();
    const QImage keyed = ReadBack(output);
    ASSERT_EQ(keyed.size(), image_.size()) << what;
    for (int y = 0; y < image_.height(); ++y) {
      for (int x = 0; x < image_.width(); ++x) {
        const QColor in = image_.pixelColor(x, y);
        const QColor out = keyed.pixelColor(x, y);
        // QColor::rgb() gives the colour with an opaque alpha, so this compares the colour alone,
        // also for pixels whose alpha is 0.
        ASSERT_EQ(out.rgb(), in.rgb()) << what << " colour at " << x << "," << y;
        // The expected bytes lie row after row without padding. The cast matters because char may
        // be signed, which would turn 205 into -51.
        ASSERT_EQ(out.alpha(), static_cast<std::uint8_t>(expected[y * image_.width() + x]))
            << what << " alpha at " << x << "," << y;
      }
    }
  }

  QTemporaryDir dir_;
  QString input_;
  QImage image_;
};

// Builds the engine's settings from the same tolerance number that the command line takes, so that
// a case can state both side by side.
PassSettings Settings(KeyType type, int tolerance, bool curve, KeyColor key = {30, 60, 90}) {
  PassSettings settings;
  settings.type = type;
  settings.key = key;
  settings.toleranceFactor = ToleranceFactor(tolerance);
  settings.curve = curve;
  return settings;
}

TEST_F(BatchToolTest, AlphaIsTheEnginesForEveryTypeToleranceAndCurve) {
  // The cases mix the spellings that the program accepts: #1e3c5a is 30,60,90 in hexadecimal, and
  // a type is given by its full name or a short one. The first two leave --tolerance out and so
  // fix its default at 128; 1 and 255 are the ends of its range.
  const struct {
    QStringList arguments;
    PassSettings settings;
  } cases[] = {
      {Words({"--key", "30,60,90"}), Settings(KeyType::RgbDifference, 128, false)},
      {Words({"--key", "#1e3c5a", "--curve"}), Settings(KeyType::RgbDifference, 128, true)},
      {Words({"--key", "30,60,90", "--type", "HSV difference", "--tolerance", "200"}),
       Settings(KeyType::HsvDifference, 200, false)},
      {Words({"--key", "30,60,90", "--type", "hsv", "--tolerance", "250", "--curve"}),
       Settings(KeyType::HsvDifference, 250, true)},
      {Words({"--key", "200,10,250", "--type", "H difference", "--tolerance", "1"}),
       Settings(KeyType::HDifference, 1, false, {200, 10, 250})},
      {Words({"--key", "30,60,90", "--type", "s", "--tolerance", "240"}),
       Settings(KeyType::SDifference, 240, false)},
      {Words({"--key", "0,0,0", "--type", "V difference", "--tolerance", "254", "--curve"}),
       Settings(KeyType::VDifference, 254, true, {0, 0, 0})},
      {Words({"--key", "30,60,90", "--tolerance", "255"}),
       Settings(KeyType::RgbDifference, 255, false)},
  };
  for (const auto& c : cases) ExpectKeyed(c.arguments, ExpectedAlpha(image_, c.settings));
}

TEST_F(BatchToolTest, HandWorkedAlphaOfTheDefaultTolerance) {
  // 10 apart in one channel at tolerance 128 gives 205, 230 with the curve; 22 apart 14, 2.
  for (const bool curve : {false, true}) {
    const QString output = Path("out.png");
    QStringList arguments{input_, QStringLiteral("-o"), output, QStringLiteral("--key"),
                          QStringLiteral("30,60,90")};
    if (curve) arguments << QStringLiteral("--curve");
    ASSERT_EQ(RunTool(arguments).exitCode, 0);
    const QImage keyed = ReadBack(output);
    // These numbers are literals and not taken from ExpectedAlpha, so a change in the engine that
    // moved the program and that helper alike would still show here. Without --invert the alpha is
    // high near the key and falls with distance.
    EXPECT_EQ(keyed.pixelColor(0, 0).alpha(), 255);
    EXPECT_EQ(keyed.pixelColor(1, 0).alpha(), curve ? 230 : 205);
    EXPECT_EQ(keyed.pixelColor(2, 0).alpha(), curve ? 2 : 14);
  }
}

TEST_F(BatchToolTest, PickTakesTheColourAtThePixel) {
  const QColor at = image_.pixelColor(5, 3);
  const KeyColor key{at.red(), at.green(), at.blue()};
  // No --sample is given, so the key must be this one pixel and no mean of its surroundings.
  ExpectKeyed(Words({"--pick", "5,3", "--type", "rgb", "--tolerance", "200"}),
              ExpectedAlpha(image_, Settings(KeyType::RgbDifference, 200, false, key)));
}

TEST_F(BatchToolTest, PickWithSampleAveragesTheSquareClippedAtTheEdge) {
  // The 3 x 3 square around the corner (7, 4) keeps the 2 x 2 pixels at x 6..7, y 3..4.
  int sums[3] = {0, 0, 0};
  for (int y = 3; y <= 4; ++y) {
    for (int x = 6; x <= 7; ++x) {
      const QColor colour = image_.pixelColor(x, y);
      sums[0] += colour.red();
      sums[1] += colour.green();
      sums[2] += colour.blue();
    }
  }
  // Works in whole numbers so that halves are exact. A sum of 10 gives q 2 and r 2 and stays 2, a
  // sum of 14 gives q 3 and r 2 and becomes 4, and a sum of 11 has r 3 and rounds up to 3.
  const auto mean = [](int sum) {  // over 4 pixels, halves to even
    const int q = sum / 4, r = sum % 4;
    return q + (r > 2 || (r == 2 && q % 2 == 1) ? 1 : 0);
  };
  const KeyColor key{mean(sums[0]), mean(sums[1]), mean(sums[2])};
  ExpectKeyed(Words({"--pick", "7,4", "--sample", "3", "--tolerance", "230"}),
              ExpectedAlpha(image_, Settings(KeyType::RgbDifference, 230, false, key)));
}

TEST_F(BatchToolTest, InvertCombineAndMaskShapeTheAlpha) {
  const QByteArray keyed = ExpectedAlpha(image_, Settings(KeyType::RgbDifference, 200, false));
  // Each function gives the expected alpha from the engine's value and the pixel's own alpha. The
  // bare --invert case expects the same as with "replace", which makes that the default. Inversion
  // comes before combining: with 200 keyed and 100 own, "min" gives min(55, 100) = 55 and not 155.
  // Multiply rounds to the nearest: 205 and 128 give (26240 + 127) / 255 = 103.
  const struct {
    QStringList arguments;
    std::function<int(int keyed, int own)> alpha;
  } cases[] = {
      {Words({"--combine", "replace"}), [](int k, int) { return k; }},
      {Words({"--invert"}), [](int k, int) { return 255 - k; }},
      {Words({"--combine", "min"}), [](int k, int own) { return std::min(k, own); }},
      {Words({"--combine", "multiply"}), [](int k, int own) { return (k * own + 127) / 255; }},
      {Words({"--invert", "--combine", "min"}),
       [](int k, int own) { return std::min(255 - k, own); }},
  };
  for (const auto& c : cases) {
    QByteArray expected(keyed.size(), '\0');
    for (int i = 0; i < keyed.size(); ++i) {
      // Turns the running index back into a position: in the image 8 pixels wide, index 13 is x 5,
      // y 1.
      const int own = image_.pixelColor(i % image_.width(), i / image_.width()).alpha();
      expected[i] = static_cast<char>(c.alpha(static_cast<std::uint8_t>(keyed[i]), own));
    }
    ExpectKeyed(Words({"--key", "30,60,90", "--tolerance", "200"}) + c.arguments, expected);
  }
}

TEST_F(BatchToolTest, MaskWritesTheAlphaAloneAsGreyEvenToJpeg) {
  const QByteArray keyed = ExpectedAlpha(image_, Settings(KeyType::RgbDifference, 128, false));
  for (const char* name : {"mask.png", "mask.jpg"}) {
    const QString output = Path(QString::fromLatin1(name));
    const ToolRun run =
        RunTool(Words({input_, "-o", output, "--key", "30,60,90", "--invert", "--mask"}));
    ASSERT_EQ(run.exitCode, 0) << name << run.standardError.toStdString();
    const QImage mask(output);
    ASSERT_EQ(mask.size(), image_.size()) << name;
    EXPECT_TRUE(mask.isGrayscale()) << name;
    EXPECT_FALSE(mask.hasAlphaChannel()) << name;
    // JPEG is lossy, so its grey values may be off by a little; for it the size, the greyness and
    // the lack of alpha are all that is checked.
    if (QByteArray(name).endsWith("png")) {
      for (int i = 0; i < keyed.size(); ++i) {
        // qGray of a pixel with three equal channels is that channel's value, so this comparison
        // is exact. The run used --invert, hence the 255 minus.
        ASSERT_EQ(qGray(mask.pixel(i % image_.width(), i / image_.width())),
                  255 - static_cast<std::uint8_t>(keyed[i]))
            << i;
      }
    }
  }
}

TEST_F(BatchToolTest, AnInputWithoutAlphaGetsOne) {
  const QImage opaque = image_.convertToFormat(QImage::Format_RGB888);
  const QString input = Path("opaque.jpg.png");
  WriteFile(input, Encoded(opaque, "png"));
  const QString output = Path("opaque-keyed");  // no extension: PNG
  // An input without an alpha channel has to count as fully opaque: "min" with 255 leaves the
  // keyed alpha as it is, so 205 stays 205. An own alpha of 0 would wipe it out.
  ASSERT_EQ(RunTool(Words({input, "-o", output, "--key", "30,60,90", "--combine", "min"})).exitCode,
            0);
  const QImage keyed(output);
  EXPECT_TRUE(keyed.hasAlphaChannel());
  // The first four bytes of the PNG signature show the format really written, as the name does not
  // tell it.
  EXPECT_EQ(ReadFile(output).left(4), QByteArray("\x89PNG"));
  const QByteArray expected = ExpectedAlpha(opaque, Settings(KeyType::RgbDifference, 128, false));
  EXPECT_EQ(keyed.pixelColor(1, 0).alpha(), static_cast<std::uint8_t>(expected[1]));
  // The literal backs up the engine's value with the hand-worked one for a pixel 10 away from the
  // key.
  EXPECT_EQ(keyed.pixelColor(1, 0).alpha(), 205);
}

TEST_F(BatchToolTest, SeveralInputsIntoADirectory) {
  const QString second = Path("second.bmp");
  WriteFile(second, Encoded(image_.convertToFormat(QImage::Format_RGB888), "bmp"));
  const QString outDir = Path("out");
  ASSERT_TRUE(QDir().mkdir(outDir));
  const ToolRun run = RunTool(Words({input_, second, "-o", outDir, "--key", "30,60,90"}));
  ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  // Each output takes its input's name with the extension changed to png, so second.bmp becomes
  // second.png. entryList sorts by name, which fixes the order here.
  EXPECT_EQ(QDir(outDir).entryList(QDir::Files),
            QStringList({QStringLiteral("in.png"), QStringLiteral("second.png")}));
  EXPECT_EQ(QImage(QDir(outDir).filePath(QStringLiteral("second.png"))).pixelColor(1, 0).alpha(),
            205);
}

TEST_F(BatchToolTest, AWrongExtensionIsReadByContent) {
  const QString input = Path("actually-png.jpg");
  // The name says JPEG and the bytes are PNG, so the run can only succeed if the content decides
  // how the file is read.
  WriteFile(input, Encoded(image_, "png"));
  const ToolRun run = RunTool(Words({input, "-o", Path("out.png"), "--key", "30,60,90"}));
  EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
}

// An animation is keyed on its first frame, with one line that says so.
TEST_F(BatchToolTest, SeveralFramesAreKeyedOnTheFirstWithAWarning) {
  for (const char* name : {"two_frames.gif", "two_frames.webp"}) {
    SCOPED_TRACE(name);
    // The animations come from the source tree, so the environment variable must name its root
    // when the tests run.
    const QString input = qEnvironmentVariable("KEYFADE_SOURCE_DIR") +
                          QStringLiteral("/tests/data/") + QLatin1String(name);
    const QString output = Path("frames.png");
    const ToolRun run = RunTool(
        {input, QStringLiteral("-o"), output, QStringLiteral("--key"), QStringLiteral("0,0,0")});
    EXPECT_EQ(run.exitCode, 0);
    // The whole of standard error is compared, so a second warning or a library's own message
    // would fail the test.
    EXPECT_EQ(
        run.standardError,
        QStringLiteral("keyfade-batch: %1: holds 2 frames; only the first is keyed\n").arg(input));
    EXPECT_EQ(ReadBack(output).size(), QSize(8, 6));
  }
}

// A file name is shown as it is, even when it reads like a placeholder of the message.
TEST_F(BatchToolTest, TheFramesWarningShowsAPercentNameAsItIs) {
  const QString input = Path("two%1frames.gif");
  // QFile::copy does not replace an existing file; in the fresh folder the name is free.
  ASSERT_TRUE(QFile::copy(
      qEnvironmentVariable("KEYFADE_SOURCE_DIR") + QStringLiteral("/tests/data/two_frames.gif"),
      input));
  const ToolRun run = RunTool({input, QStringLiteral("-o"), Path("out.png"),
                               QStringLiteral("--key"), QStringLiteral("0,0,0")});
  EXPECT_EQ(run.exitCode, 0);
  // The expected text is joined with + and not filled in with arg(), so the "%1" in the name meets
  // no substitution on the test's side.
  EXPECT_EQ(run.standardError, QStringLiteral("keyfade-batch: ") + input +
                                   QStringLiteral(": holds 2 frames; only the first is keyed\n"));
}

TEST_F(BatchToolTest, HelpAndVersion) {
  const ToolRun help = RunTool(Words({"--help"}));
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.standardOutput.contains(QStringLiteral("Exit status")));
  // The type names are shown in quotes, as they contain a space and need quoting in a shell.
  EXPECT_TRUE(help.standardOutput.contains(QStringLiteral("\"RGB difference\"")));
  const ToolRun version = RunTool(Words({"--version"}));
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.standardOutput.startsWith(QStringLiteral("keyfade-batch ")));
}

TEST_F(BatchToolTest, NoProgressBarWhenStandardErrorIsNoTerminal) {
  const ToolRun run = RunTool(Words({input_, "-o", Path("out.png"), "--key", "1,2,3"}));
  EXPECT_EQ(run.exitCode, 0);
  // RunTool captures standard error, so the program does not write to a terminal there, and a
  // successful run has to leave it empty.
  EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
}

// Every bad input: the exit status, a message naming the problem, no new file in the
// folder and an existing output untouched.
TEST_F(BatchToolTest, BadInputsFailClearlyAndWriteNothing) {
  const QString oldOutput = Path("old.png");
  // A 2 x 2 image differs from anything that keying these inputs would write, so an overwritten
  // output shows in the bytes.
  const QByteArray oldBytes = Encoded(image_.copy(0, 0, 2, 2), "png");
  const QByteArray photo = Encoded(SampleImage().scaled(64, 64), "jpeg");
  const QByteArray png = Encoded(image_.scaled(64, 64), "png");
  const struct {
    const char* name;
    // Called inside the loop, before the folder is listed, so that the files a case makes for
    // itself do not count as written by the program.
    std::function<QString()> makeInput;  // gives the input's path
    QStringList more;                    // output and options; "@old" is the old output
    int exitCode;
    const char* mentions;
  } cases[] = {
      {"missing input", [&] { return Path("missing.png"); }, {}, 1, "no such file"},
      {"text file",
       [&] {
         WriteFile(Path("t.png"), "not an image\n");
         return Path("t.png");
       },
       {},
       1,
       "not an image"},
      {"zero bytes",
       [&] {
         WriteFile(Path("z.png"), "");
         return Path("z.png");
       },
       {},
       1,
       "the file is empty"},
      {"truncated png",
       [&] {
         // Half of the file keeps the signature and header, so the file is still taken for a PNG
         // and has to fail for its early end.
         WriteFile(Path("cut.png"), png.left(png.size() / 2));
         return Path("cut.png");
       },
       {},
       1,
       "the file ends before its image does"},
      {"truncated tiff",
       [&] {
         const QByteArray tiff = Encoded(image_.scaled(64, 64), "tiff");
         WriteFile(Path("cut.tif"), tiff.left(tiff.size() / 2));
         return Path("cut.tif");
       },
       {},
       1,
       "cannot be read"},
      {"png header without data",
       [&] {
         // The signature and header chunk, then the end chunk at once.
         WriteFile(Path("bare.png"),
                   png.left(33) + QByteArray::fromHex("0000000049454e44ae426082"));
         // The 33 bytes kept above are the signature's 8 and the header chunk's 25: 4 for the
         // length, 4 for the type, 13 of data and 4 of checksum.
         return Path("bare.png");
       },
       {},
       1,
       "no image data"},
      {"png with a damaged data chunk",
       [&] {
         QByteArray bad = png;
         const qsizetype data = bad.indexOf("IDAT");
         // The offset counts from the chunk's type, whose four letters come first, so this flips
         // one bit in the third data byte. The length and the stored checksum stay as they were,
         // and the checksum no longer matches.
         bad[data + 6] = static_cast<char>(bad[data + 6] ^ 0x40);
         WriteFile(Path("flip.png"), bad);
         return Path("flip.png");
       },
       {},
       1,
       "checksum"},
      {"png with damaged compressed data",
       [&] {
         // Here the checksums are sound, unlike in the case before, so the damage can only come to
         // light while the data is decompressed.
         WriteFile(Path("deflate.png"), PngWithDamagedData(png));
         return Path("deflate.png");
       },
       {},
       1,
       "holds damaged image data: IDAT: invalid distance too far back"},
      {"a name with a newline",
       [&] { return Path("two\nlines.png"); },
       {},
       1,
       "two\\nlines.png: no such file"},
      {"truncated jpeg",
       [&] {
         // JPEG decoders commonly fill in the rest of a cut image and carry on with a warning, so
         // this case needs the loss to be reported as an error.
         WriteFile(Path("cut.jpg"), photo.left(photo.size() * 2 / 3));
         return Path("cut.jpg");
       },
       {},
       1,
       "damaged"},
      {"huge dimensions",
       [&] {
         // The header claims 10,000,000,000 pixels in a small file, so the refusal has to come
         // from the claimed size and not from running out of memory.
         WriteFile(Path("huge.png"), PngClaimingSize(100000, 100000));
         return Path("huge.png");
       },
       {},
       1,
       "limit"},
      {"wider than PNG allows",
       [&] {
         // At 2,000,000 x 2 the image has just 4,000,000 pixels, so it is the length of a side
         // that is refused here and not the total.
         WriteFile(Path("wide.png"), PngClaimingSize(2'000'000, 2));
         return Path("wide.png");
       },
       {},
       1,
       "at most 1000000 pixels a side"},
      {"directory as input",
       [&] {
         QDir().mkpath(Path("d"));
         return Path("d");
       },
       {},
       1,
       "not a regular file"},
      {"fifo as input",
       [&] {
         ::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600);
         // Opening a FIFO for reading normally blocks until a writer comes, so the program has to
         // look at the file's type first; otherwise the run would last until RunTool's time limit.
         return Path("fifo");
       },
       {},
       1,
       "not a regular file"},
      {"unknown type", [&] { return input_; }, {"--type", "Q difference"}, 2, "--type"},
      {"tolerance 0", [&] { return input_; }, {"--tolerance", "0"}, 2, "--tolerance"},
      {"tolerance 256", [&] { return input_; }, {"--tolerance", "256"}, 2, "--tolerance"},
      {"pick outside", [&] { return input_; }, {"--pick", "8,0"}, 1, "outside the 8 x 5 image"},
      {"even sample", [&] { return input_; }, {"--pick", "1,1", "--sample", "2"}, 2, "--sample"},
      {"jpeg without mask", [&] { return input_; }, {"-o", "@dir/out.jpg"}, 2, "cannot hold alpha"},
      {"output directory missing",
       [&] { return input_; },
       {"-o", "@dir/none/out.png"},
       1,
       "cannot be written"},
      {"histogram name with a newline",
       [&] { return input_; },
       {"--histogram", "@dir/none/first\nsecond.csv"},
       1,
       "cannot be written"},
      {"output directory is a file",
       [&] { return input_; },
       {"-o", "@dir/in.png/out.png"},
       1,
       "cannot be written"},
      {"output is a fifo",
       [&] {
         ::mkfifo(QFile::encodeName(Path("out-fifo")).constData(), 0600);
         // This FIFO stays in the folder: the next case links to it, and the check after the loop
         // looks at it again, so the order of these cases matters.
         return input_;
       },
       {"-o", "@dir/out-fifo"},
       1,
       "not a regular file"},
      {"output links to a fifo",
       [&] {
         // The link points to the FIFO of the case before, so the type has to be judged at the
         // link's target.
         QFile::link(Path("out-fifo"), Path("fifo-link"));
         return input_;
       },
       {"-o", "@dir/fifo-link"},
       1,
       "not a regular file"},
      {"same file as input and output",
       [&] { return input_; },
       {"-o", "@dir/in.png"},
       1,
       "is an input itself"},
      {"same file through a link",
       [&] {
         // The output path differs from the input's as text but leads to the same file, so
         // comparing names would not find the clash.
         QFile::link(input_, Path("link.png"));
         return input_;
       },
       {"-o", "@dir/link.png"},
       1,
       "is an input itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so the old output is written afresh for each; damage done in one
    // case cannot spread to the next.
    WriteFile(oldOutput, oldBytes);
    const QString input = c.makeInput();
    // Listed after the old output and the case's own input exist, so any difference after the run
    // is the program's doing.
    const QStringList before = Entries();
    const QByteArray inputBytes = ReadFile(input_);

    QStringList arguments{input};
    QStringList more = c.more;
    // A case that names no output gets the old one, which puts an existing file at stake in most
    // of the failures.
    if (!more.contains(QStringLiteral("-o"))) more << QStringLiteral("-o") << oldOutput;
    // Without a --pick the run gets a plain key, so that it fails for the case's own reason and
    // not for want of a key.
    if (!more.contains(QStringLiteral("--pick")))
      more << QStringLiteral("--key") << QStringLiteral("1,2,3");
    // The table cannot know the temporary folder's path, so "@dir" stands for it until here. The
    // words are changed in the copy, as the cases are const.
    for (QString& word : more) word.replace(QStringLiteral("@dir"), dir_.path());
    const ToolRun run = RunTool(arguments + more);

    EXPECT_EQ(run.exitCode, c.exitCode);
    // Our lines only, nothing that an image library printed on its own: one sentence, and
    // for a usage error the hint after it.
    const QStringList lines = run.standardError.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_FALSE(lines.isEmpty());
    // This also checks that a newline in a file name is shown escaped: printed raw, it would start
    // a second line with neither of the two openings.
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const bool ours = i == 0 ? lines[i].startsWith(QStringLiteral("keyfade-batch: "))
                               : lines[i].startsWith(QStringLiteral("Try 'keyfade-batch --help'"));
      EXPECT_TRUE(ours) << run.standardError.toStdString();
    }
    EXPECT_TRUE(run.standardError.contains(QString::fromUtf8(c.mentions)))
        << run.standardError.toStdString();
    // The listing compares names alone, so the contents of the old output and of the input are
    // compared separately below.
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(ReadFile(oldOutput), oldBytes);
    EXPECT_EQ(ReadFile(input_), inputBytes);
  }
  struct stat fifo {};
  ASSERT_EQ(::stat(QFile::encodeName(Path("out-fifo")).constData(), &fifo), 0);
  // Writing a new file and renaming it over the output path would leave a regular file here, which
  // an unchanged list of names does not reveal.
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode)) << "the FIFO was replaced";
}

TEST_F(BatchToolTest, NoOutputOverwritesAnotherInput) {
  // The second input's output is a link to the first input, which writing through the
  // link would replace.
  const QString outDir = Path("out");
  ASSERT_TRUE(QDir().mkdir(outDir));
  // The link sits just where the output of second.bmp will go, as outputs in a folder are named
  // after their input with the extension png.
  ASSERT_TRUE(QFile::link(input_, QDir(outDir).filePath(QStringLiteral("second.png"))));
  const QString second = Path("second.bmp");
  WriteFile(second, Encoded(image_, "bmp"));
  const QByteArray before = ReadFile(input_);
  const ToolRun run = RunTool(Words({input_, second, "-o", outDir, "--key", "30,60,90"}));
  // The first input is keyed well, yet one refused output is enough to make the status of the
  // whole run 1.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.standardError.contains(QStringLiteral("is an input itself")))
      << run.standardError.toStdString();
  EXPECT_EQ(ReadFile(input_), before);
  // The refusal concerns the second output alone; the first input's result is still expected in
  // the folder.
  EXPECT_TRUE(QFile::exists(QDir(outDir).filePath(QStringLiteral("in.png"))));
}

TEST_F(BatchToolTest, OneBadInputAmongSeveralFailsTheRunButNotTheOthers) {
  const QString outDir = Path("out");
  ASSERT_TRUE(QDir().mkdir(outDir));
  WriteFile(Path("bad.png"), "garbage");
  // The bad file comes first, so the good one is keyed only if the run goes on after a failure.
  const ToolRun run = RunTool(Words({Path("bad.png"), input_, "-o", outDir, "--key", "30,60,90"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.standardError.contains(QStringLiteral("bad.png")))
      << run.standardError.toStdString();
  // The exact list also shows that the failed input left no file of its own behind.
  EXPECT_EQ(QDir(outDir).entryList(QDir::Files), QStringList({QStringLiteral("in.png")}));
}

// A red subject with a 6-pixel soft edge into a green screen, and a blue patch: what the
// steps after combine and several keys work on.
QImage GreenScreen() {
  QImage image(40, 12, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The share of the subject is taken at the pixel's centre: column 14 has 1 - 0.5 / 6 =
      // 0.917, which gives the colour (183, 49, 37), and column 19 has 0.083. The 0.5 added below
      // rounds to the nearest whole number.
      const double a = x < 14 ? 1.0 : (x >= 20 ? 0.0 : 1.0 - (x - 14 + 0.5) / 6);
      QColor c(static_cast<int>(200 * a + 0.5), static_cast<int>(30 * a + 255 * (1 - a) + 0.5),
               static_cast<int>(40 * a + 0.5), 255 - (x + y) % 7);
      if (x > 32 && y > 6) c = QColor(20, 40, 220, 250);
      image.setPixelColor(x, y, c);
    }
  }
  return image;
}

TEST_F(BatchToolTest, TheStepsAfterCombineAndSeveralKeysGiveTheEnginesBytes) {
  const QImage screen = GreenScreen();
  // This replaces the fixture's in.png, so image_ no longer matches the input and ExpectKeyed
  // cannot be used in this test.
  WriteFile(input_, Encoded(screen, "png"));
  const KeyColor green{0, 255, 0}, blue{20, 40, 220};
  // Starts each request from one green key with invert on, and lets the case change what its
  // options change. A case without --invert has to switch it off again.
  const auto request = [&](auto change) {
    KeyRequest r;
    r.keys[0] = green;
    r.invert = true;
    change(r);
    return r;
  };
  const struct {
    QStringList arguments;
    KeyRequest request;
  } cases[] = {
      {Words({"--key", "0,255,0", "--invert", "--unblend", "6"}),
       request([](KeyRequest& r) { r.unblend = 6; })},
      {Words({"--key", "0,255,0", "--invert", "--levels", "40,200", "--combine", "multiply"}),
       request([](KeyRequest& r) {
         r.levelsBlack = 40;
         r.levelsWhite = 200;
         r.combine = Combine::Multiply;
       })},
      {Words({"--key", "0,255,0", "--invert", "--grow", "2", "--choke", "4", "--feather", "3"}),
       request([](KeyRequest& r) {
         r.grow = 2;
         r.choke = 4;
         r.feather = 3;
       })},
      // The pick (36,10) is the blue patch; the keys go in the order given.
      {Words({"--pick", "36,10", "--key", "0,255,0", "--invert", "--unblend", "3", "--type",
              "hsv-wrap", "--tolerance", "150"}),
       request([&](KeyRequest& r) {
         // The count has to be raised along with the second key, since the shared start fills in
         // the first key alone. The pick stands first on the command line, so blue goes into slot
         // 0.
         r.keyCount = 2;
         r.keys[0] = blue;
         r.keys[1] = green;
         r.unblend = 3;
         r.type = KeyType::HsvDifferenceWrapped;
         r.tolerance = 150;
       })},
      {Words({"--key", "0,255,0", "--type", "h-wrap", "--curve"}), request([](KeyRequest& r) {
         r.invert = false;
         r.type = KeyType::HDifferenceWrapped;
         r.curve = true;
       })},
  };
  for (const auto& c : cases) {
    const QString output = Path("out.png");
    const ToolRun run = RunTool(QStringList{input_, QStringLiteral("-o"), output} + c.arguments);
    const std::string what = c.arguments.join(u' ').toStdString();
    ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.standardError.toStdString();
    // KeyPixels works in place, so it gets a deep copy and the screen stays whole for the next
    // case.
    QImage expected = screen.copy();
    KeyPixels(c.request, PixelImage{expected.bits(), expected.width(), expected.height(),
                                    expected.bytesPerLine(), kRgbaLayout});
    // Compares whole pixels, colour as well as alpha, since a request may change both.
    EXPECT_EQ(ReadBack(output), expected) << what;
  }
}

TEST_F(BatchToolTest, HistogramAndAutomaticTolerance) {
  const QImage screen = GreenScreen();
  WriteFile(input_, Encoded(screen, "png"));
  const QString csv = Path("first-kept.csv"), output = Path("out.png");
  const ToolRun run = RunTool(
      Words({input_, "-o", output, "--key", "0,255,0", "--tolerance", "auto", "--histogram", csv}));
  ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();

  KeyRequest request;
  request.keys[0] = {0, 255, 0};
  // PixelImage takes a writable pointer, so the histograms are counted on a copy and not on the
  // const screen.
  QImage pixels = screen.copy();
  const ToleranceHistogram histogram =
      FirstKeptHistogram(request, PixelImage{pixels.bits(), pixels.width(), pixels.height(),
                                             pixels.bytesPerLine(), kRgbaLayout});
  const QByteArray written = ReadFile(csv);
  // The file has to match the engine's own CSV byte for byte; the checks below then pin its layout
  // without relying on HistogramCsv.
  EXPECT_EQ(written, HistogramCsv(histogram));
  const QList<QByteArray> lines = written.split('\n');
  ASSERT_EQ(lines.size(), 257);  // the header, 255 rows and the empty text after the last
  EXPECT_EQ(lines[0], "tolerance,first_kept,kept");
  // With the header at index 0, the row for tolerance 255 is at index 255. Its last field is 480
  // because the image has 40 x 12 pixels.
  EXPECT_TRUE(lines[255].startsWith("255,") && lines[255].endsWith(",480"))  // all kept at 255
      << lines[255].toStdString();

  // The tolerance comes from two histograms, one of the whole image and one of its border, both
  // made with the same request.
  const int chosen = ScreenGapTolerance(
      histogram,
      BorderFirstKeptHistogram(request, PixelImage{pixels.bits(), pixels.width(), pixels.height(),
                                                   pixels.bytesPerLine(), kRgbaLayout}));
  // The program has to report the tolerance that it chose, so that a user can give the same number
  // by hand.
  EXPECT_TRUE(run.standardError.contains(QStringLiteral("tolerance auto: %1\n").arg(chosen)))
      << run.standardError.toStdString();
  const QString fixed = Path("fixed.png");
  ASSERT_EQ(RunTool(Words({input_, "-o", fixed, "--key", "0,255,0", "--tolerance",
                           QString::number(chosen)}))
                .exitCode,
            0);
  // A second run with the chosen number must give the same image, which shows that "auto" affects
  // nothing but the tolerance.
  EXPECT_EQ(ReadBack(output), ReadBack(fixed));
}

}  // namespace
}  // namespace keyfade::batch
