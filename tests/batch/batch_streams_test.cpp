// keyfade-batch at scale and in pipes: the same alpha for every -j and deflate level,
// standard input and output, raw frames, ffmpeg and GNU parallel around it, the formats
// that hold alpha, EXIF orientation, 16-bit input and the messages a new user meets.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "batch_fixtures.h"
#include "imageio/user_image_reader.h"
#include "stored_pixels.h"

namespace keyfade::batch {
namespace {

using namespace keyfade::batch::testing;

// The default of 200 is this helper's own. The tool falls back to 128 when --tolerance is absent,
// so a test that leaves the option out must pass 128 here, or its expected alpha will be for
// another tolerance.
PassSettings KeyOf(KeyColor key, int tolerance = 200) {
  PassSettings settings;
  settings.key = key;
  settings.toleranceFactor = ToleranceFactor(tolerance);
  return settings;
}

// Takes the fourth byte of each pixel, row by row, so pixel (x, y) ends up at index y * width + x.
// The picture must have four bytes a pixel with alpha last, as Format_RGBA8888 has; another layout
// would give colour bytes without any error.
QByteArray AlphaOf(const QImage& rgba) {
  QByteArray alpha;
  for (int y = 0; y < rgba.height(); ++y) {
    for (int x = 0; x < rgba.width(); ++x)
      alpha.append(static_cast<char>(rgba.constScanLine(y)[4 * x + 3]));
  }
  return alpha;
}

// A picture with smooth areas and edges, so that every deflate level and PNG filter has
// something to do, of any size.
QImage Picture(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // Red climbs by 3 a column and wraps after 255, which makes a hard edge about every 85
      // columns. The seed shifts it by 40: with seed 1, column 2 holds 46.
      row[4 * x] = static_cast<uchar>((x * 3 + seed * 40) % 256);
      row[4 * x + 1] = static_cast<uchar>((y * 5 + (x / 7) * 11) % 256);
      row[4 * x + 2] = static_cast<uchar>(((x ^ y) + seed) % 256);
      // Alpha runs from 255 down to 192 and starts again, so the input's own alpha is neither
      // constant nor ever 0. A run that copied it through or wrote plain 255 would stand out
      // against the keyed alpha.
      row[4 * x + 3] = static_cast<uchar>(255 - (x + y) % 64);
    }
  }
  return image;
}

// Copies the image buffer whole. Four-byte pixels leave no padding at the end of a QImage row, so
// a 13 x 11 frame is exactly 13 * 11 * 4 = 572 bytes; a three-byte format could bring padding into
// the stream.
QByteArray RawFrames(const QImage& frame, int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) {
    bytes.append(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
  }
  return bytes;
}

class BatchStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(BatchStreamsTest, TheAlphaIsTheSameForEveryJobCountAndDeflateLevel) {
  // Small files, and one large enough to be deflated in pieces on several threads.
  QStringList inputs;
  for (int i = 0; i < 5; ++i) {
    const QImage picture = i == 4 ? Picture(1200, 1000, i) : Picture(40 + i, 30 + 2 * i, i);
    inputs << Path(QStringLiteral("in%1.png").arg(i));
    WriteFile(inputs.back(), Encoded(picture, "png"));
  }
  WriteFile(Path("broken.png"), "not an image");
  // The bad input sits third, with good ones before and after it, so the run has to go on past the
  // failure to write in2.png to in4.png.
  inputs.insert(2, Path("broken.png"));

  const KeyColor key{30, 60, 90};
  QString firstError;
  QHash<QString, QByteArray> firstBytes;
  // Level 6 comes twice, with 1 and with 8 jobs, and the other levels once. The comparison of
  // bytes further down therefore takes place between these two runs; the others are compared by
  // their pixels and messages.
  const struct {
    const char* jobs;
    const char* compression;
  } cases[] = {{"1", "6"}, {"8", "6"}, {"3", "0"}, {"8", "1"}, {"2", "9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("-j ") + c.jobs + " --compression " + c.compression);
    // Each case writes to its own folder, so that no run can be judged by files an earlier one
    // left. The slash at the end makes the tool create the folder, which nothing here does.
    const QString out = Path(QStringLiteral("out-%1-%2/").arg(c.jobs, c.compression));
    const ToolRun run =
        RunTool(QStringList(inputs) << "-o" << out << "--key"
                                    << "30,60,90"
                                    << "--tolerance"
                                    << "200"
                                    << "-j" << c.jobs << "--compression" << c.compression);
    EXPECT_EQ(run.exitCode, 1);  // the broken input
    if (firstError.isEmpty()) firstError = run.standardError;
    EXPECT_EQ(run.standardError.toStdString(), firstError.toStdString());
    for (int i = 0; i < 5; ++i) {
      const QString name = QStringLiteral("in%1.png").arg(i);
      const QImage input = ReadBack(Path(name));
      const QImage output = ReadBack(QDir(out).filePath(name));
      ASSERT_EQ(output.size(), input.size()) << name.toStdString();
      EXPECT_EQ(AlphaOf(output), ExpectedAlpha(input, KeyOf(key))) << name.toStdString();
      // Every level reads back to the same pixels through Qt's libpng reader.
      QImage colour = output;
      // The output's alpha is overwritten with the input's, so that the comparison of whole images
      // after the loops tests the colour channels alone.
      for (int y = 0; y < colour.height(); ++y) {
        for (int x = 0; x < colour.width(); ++x)
          colour.scanLine(y)[4 * x + 3] = input.constScanLine(y)[4 * x + 3];
      }
      EXPECT_EQ(colour, input) << name.toStdString();
      // The same level gives the same bytes on any number of threads.
      const QByteArray bytes = ReadFile(QDir(out).filePath(name));
      const QString level = QString::fromLatin1(c.compression) + name;
      if (firstBytes.contains(level)) {
        EXPECT_EQ(bytes, firstBytes[level]) << name.toStdString();
      }
      firstBytes.insert(level, bytes);
    }
  }
  EXPECT_TRUE(firstError.contains(QStringLiteral("broken.png: not an image")))
      << firstError.toStdString();
}

TEST_F(BatchStreamsTest, StandardInputToStandardOutput) {
  const QImage picture = Picture(9, 7, 1);
  // No file name goes with the bytes, so the tool has to find the format from the content. The
  // output is PNG whichever format came in.
  for (const char* format : {"png", "jpeg", "bmp"}) {
    const QByteArray encoded = Encoded(picture, format);
    const ToolRun run = RunTool({"-", "-o", "-", "--key", "30,60,90"}, encoded);
    ASSERT_EQ(run.exitCode, 0) << format << run.standardError.toStdString();
    EXPECT_TRUE(run.outputBytes.startsWith("\x89PNG")) << format;
    // The expectation starts from the encoded bytes, not from the picture: JPEG changes colours
    // and drops alpha, and the tool sees just what is left after that.
    const QImage input = QImage::fromData(encoded).convertToFormat(QImage::Format_RGBA8888);
    const QImage output =
        QImage::fromData(run.outputBytes).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(AlphaOf(output), ExpectedAlpha(input, KeyOf({30, 60, 90}, 128))) << format;
  }
  EXPECT_FALSE(QFile::exists(QStringLiteral("-")));

  const ToolRun empty = RunTool({"-", "-o", Path("out.png"), "--key", "1,2,3"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_TRUE(empty.standardError.startsWith(QStringLiteral("keyfade-batch: standard input: ")))
      << empty.standardError.toStdString();
  EXPECT_FALSE(QFile::exists(Path("out.png")));
}

TEST_F(BatchStreamsTest, RawFramesKeyedOneAfterAnother) {
  const QImage frame = Picture(13, 11, 2);
  // One expected alpha serves every frame, since the same frame is repeated. State carried over
  // from one frame to the next would make a later one differ.
  const QByteArray alpha = ExpectedAlpha(frame, KeyOf({30, 60, 90}));
  const qsizetype frameBytes = frame.sizeInBytes();
  for (const int count : {1, 2, 3}) {
    const ToolRun run = RunTool({"--raw", "13x11", "--key", "30,60,90", "--tolerance", "200"},
                                RawFrames(frame, count));
    ASSERT_EQ(run.exitCode, 0) << count << run.standardError.toStdString();
    ASSERT_EQ(run.outputBytes.size(), frameBytes * count);
    for (int f = 0; f < count; ++f) {
      for (qsizetype i = 0; i < frameBytes; ++i) {
        // Each fourth byte is compared with the keyed alpha and the rest with the input: byte 7 is
        // the alpha of pixel 1, found at alpha[7 / 4], while byte 6 is that pixel's blue and must
        // come through unchanged.
        const char expected =
            i % 4 == 3 ? alpha[i / 4] : reinterpret_cast<const char*>(frame.constBits())[i];
        ASSERT_EQ(run.outputBytes[f * frameBytes + i], expected) << "frame " << f << " byte " << i;
      }
    }
  }
  // A short last frame: the whole frames are written, then a message and status 1.
  const ToolRun shortRun =
      RunTool({"--raw", "13x11", "--key", "30,60,90"}, RawFrames(frame, 2) + QByteArray(100, 'x'));
  EXPECT_EQ(shortRun.exitCode, 1);
  // The input is 2 * 572 + 100 bytes. The message counts frames from 1, so the remainder belongs
  // to frame 3, and none of its 100 bytes is written.
  EXPECT_EQ(shortRun.outputBytes.size(), 2 * frameBytes);
  EXPECT_TRUE(shortRun.standardError.contains(QStringLiteral("ends 100 bytes into frame 3")))
      << shortRun.standardError.toStdString();
  // No frames at all is no error.
  EXPECT_EQ(RunTool({"--raw", "13x11", "--key", "30,60,90"}).exitCode, 0);
}

// From a file the frames are read by position and keyed band by band: the same bytes as from
// a pipe, for frames of several bands, a short last frame, --pick, and a file whose position
// does not start at 0.
TEST_F(BatchStreamsTest, RawFramesFromAFileAreThoseFromAPipe) {
  QByteArray frames;
  for (int seed = 1; seed <= 3; ++seed) frames += RawFrames(Picture(1000, 200, seed), 1);
  // That is 130 full rows and 2 pixels of the next, 520008 bytes of a frame of 800000, so the cut
  // falls inside a row as well.
  const QByteArray shortFrame = frames.left(1000 * 4 * 130 + 8);  // into the frame's third band
  const QStringList settings[] = {
      {"--key", "30,60,90", "--tolerance", "200"},
      {"--pick", "3,4", "--invert", "--combine", "multiply"},
  };
  for (const QStringList& keySettings : settings) {
    const QStringList arguments = QStringList{"--raw", "1000x200"} + keySettings;
    // The second input ends in the cut frame. Both ways must then end alike and still write the
    // three whole frames, 2400000 bytes.
    for (const QByteArray& input : {frames, frames + shortFrame}) {
      const ToolRun fromPipe = RunTool(arguments, input);
      // Seven bytes go to dd first: the tool starts where the file's position stands.
      WriteFile(Path("frames.rgba"), QByteArray("0123456") + input);
      // The braces give dd and the tool the same open file, so the tool inherits the position dd
      // leaves at 7. With status=none dd prints no statistics, which would otherwise land in the
      // standard error compared below.
      const ToolRun fromFile =
          RunShell(QStringLiteral("{ dd of=/dev/null bs=7 count=1 status=none; \"$TOOL\" ") +
                       arguments.join(' ') + QStringLiteral(" >out.rgba; } <frames.rgba"),
                   dir_.path());
      EXPECT_EQ(fromFile.exitCode, fromPipe.exitCode) << fromFile.standardError.toStdString();
      EXPECT_EQ(fromFile.standardError, fromPipe.standardError);
      EXPECT_EQ(fromPipe.outputBytes.size(), frames.size());
      EXPECT_TRUE(ReadFile(Path("out.rgba")) == fromPipe.outputBytes)
          << arguments.join(' ').toStdString() << " input " << input.size();
    }
  }
}

TEST_F(BatchStreamsTest, AClosedReaderEndsTheToolQuietlyWithStatusOne) {
  // Far more than a pipe holds, so that the tool is still writing when head has gone.
  WriteFile(Path("frames.rgba"), RawFrames(Picture(64, 64, 3), 400));
  WriteFile(Path("big.png"), Encoded(Picture(1500, 1500, 4), "png"));
  for (const char* command :
       {R"("$TOOL" --raw 64x64 --key 1,2,3 < frames.rgba 2>err | head -c 10 >/dev/null)",
        R"("$TOOL" big.png -o - --key 1,2,3 --compression 0 2>err | head -c 10 >/dev/null)"}) {
    // PIPESTATUS[0] is the tool's own status, where the pipeline's would be that of head; bash
    // sets it anew for each command, so it is read at once. A process killed by SIGPIPE would show
    // 141. Printing err after it puts any message into the same output, so "1" alone means status
    // 1 and silence.
    const ToolRun run =
        RunShell(QString::fromUtf8(command) + QStringLiteral("; echo ${PIPESTATUS[0]}; cat err"),
                 dir_.path());
    EXPECT_EQ(run.standardOutput, QStringLiteral("1\n")) << command;
  }
}

TEST_F(BatchStreamsTest, FfmpegRoundTripKeepsTheAlphaExact) {
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
    GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps installs it)";
  }
  // With pipefail a failure at any stage gives a non-zero status, where otherwise just the last
  // ffmpeg would count. tee keeps a copy of the frames the tool is fed, which the expected alpha
  // is worked out from.
  const ToolRun run = RunShell(
      QStringLiteral(
          "set -o pipefail; ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=1 -frames:v 3 "
          "-f rawvideo -pix_fmt rgba - | tee in.rgba | \"$TOOL\" --raw 32x24 --key 200,30,40 "
          "--tolerance 220 | ffmpeg -v error -f rawvideo -pix_fmt rgba -s 32x24 -i - "
          "-pix_fmt rgba out%d.png"),
      dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  const QByteArray in = ReadFile(Path("in.rgba"));
  const qsizetype frameBytes = 32 * 24 * 4;
  ASSERT_EQ(in.size(), 3 * frameBytes);
  for (int f = 0; f < 3; ++f) {
    // This constructor uses the array's memory without copying; copy() gives the frame pixels of
    // its own. A row is 32 * 4 bytes, so the 4-byte row alignment it assumes holds.
    const QImage frame = QImage(reinterpret_cast<const uchar*>(in.constData() + f * frameBytes), 32,
                                24, QImage::Format_RGBA8888)
                             .copy();
    const QImage back = ReadBack(Path(QStringLiteral("out%1.png").arg(f + 1)));
    EXPECT_EQ(AlphaOf(back), ExpectedAlpha(frame, KeyOf({200, 30, 40}, 220))) << "frame " << f;
  }
}

TEST_F(BatchStreamsTest, GnuParallelRunsTheToolOverAFolder) {
  if (QStandardPaths::findExecutable(QStringLiteral("parallel")).isEmpty()) {
    GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
  }
  QDir(dir_.path()).mkdir(QStringLiteral("photos"));
  for (int i = 0; i < 4; ++i) {
    WriteFile(Path(QStringLiteral("photos/p%1.png").arg(i)), Encoded(Picture(20, 10, i), "png"));
  }
  // The local form of the README's recipe.
  const ToolRun run = RunShell(QStringLiteral("mkdir -p keyed && parallel --will-cite --halt "
                                              "soon,fail=1 \"$TOOL\" {} -o keyed/{/.}.png "
                                              "--key 30,60,90 -j 1 ::: photos/*.png"),
                               dir_.path());
  // Everything after the tool's name belongs to the tool, so -j 1 is its option and not
  // parallel's. {/.} is the input's name without folder and extension: photos/p0.png goes to
  // keyed/p0.png. The folder is made first, as -o with a single file does not make a missing one.
  // With fail=1 one failed job makes the whole status non-zero.
  ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  for (int i = 0; i < 4; ++i) {
    const QImage input = ReadBack(Path(QStringLiteral("photos/p%1.png").arg(i)));
    EXPECT_EQ(AlphaOf(ReadBack(Path(QStringLiteral("keyed/p%1.png").arg(i)))),
              ExpectedAlpha(input, KeyOf({30, 60, 90}, 128)));
  }
}

TEST_F(BatchStreamsTest, WebpAndTiffOutputsReadBackWithAlpha) {
  const QImage picture = Picture(17, 9, 5);
  WriteFile(Path("in.png"), Encoded(picture, "png"));
  const QByteArray alpha = ExpectedAlpha(picture, KeyOf({30, 60, 90}));
  // The extension chooses the format, without regard to case and with tif and tiff alike.
  for (const char* name : {"out.webp", "out.tif", "out.TIFF"}) {
    const QString path = Path(QString::fromLatin1(name));
    const ToolRun run =
        RunTool({Path("in.png"), "-o", path, "--key", "30,60,90", "--tolerance", "200"});
    ASSERT_EQ(run.exitCode, 0) << name << run.standardError.toStdString();
    const QImage back =
        QByteArray(name).endsWith("webp") ? ReadWebpAsStored(path) : ReadTiffAsStored(path);
    EXPECT_EQ(AlphaOf(back), alpha) << name;
    // Colour must come back exact under alpha values below 255, so the WebP has to be lossless and
    // neither format may store colours multiplied by alpha and rounded.
    QImage colour = back;
    for (int i = 0; i < colour.width() * colour.height(); ++i)
      colour.bits()[4 * i + 3] = picture.constBits()[4 * i + 3];
    EXPECT_EQ(colour, picture) << name;
    // Qt reads them with the alpha too, where its plug-ins are installed.
    if (QImageReader::supportedImageFormats().contains(
            QByteArray(name).endsWith("webp") ? "webp" : "tiff")) {
      EXPECT_EQ(AlphaOf(ReadBack(path)), alpha) << name;
    }
  }
  // A mask in either format is the alpha as grey.
  for (const char* name : {"mask.webp", "mask.tiff"}) {
    const QString path = Path(QString::fromLatin1(name));
    ASSERT_EQ(
        RunTool({Path("in.png"), "-o", path, "--key", "30,60,90", "--tolerance", "200", "--mask"})
            .exitCode,
        0);
    const QImage back =
        QByteArray(name).endsWith("webp") ? ReadWebpAsStored(path) : ReadTiffAsStored(path);
    ASSERT_EQ(back.size(), picture.size()) << name;
    for (int i = 0; i < alpha.size(); ++i) {
      // Width 17 turns index 20 into x = 3, y = 1. The cast matters: where char is signed, an
      // alpha of 200 reads as -56 and would never equal a grey value.
      ASSERT_EQ(qGray(back.pixel(i % 17, i / 17)), static_cast<std::uint8_t>(alpha[i]))
          << name << " " << i;
    }
  }
}

TEST_F(BatchStreamsTest, ExifOrientationIsAppliedAsTheHostReadsIt) {
  // 8 x 5 stored, turned a quarter clockwise by its EXIF orientation: 5 x 8 to see.
  const QImage stored = Picture(8, 5, 6).convertToFormat(QImage::Format_RGB888);
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));
  }
  WriteFile(Path("turned.jpg"), jpeg);
  const QImage seen = ReadUserImage(Path("turned.jpg")).rgba;  // as the host opens it
  ASSERT_EQ(seen.size(), QSize(5, 8));

  // A clockwise quarter turn takes stored (x, y) to (4 - y, x), so the pixel seen at (4, 1) is
  // stored at (1, 0). A pick made before turning would read stored (4, 1), which also exists and
  // would give a wrong key without an error.
  const QColor picked = seen.pixelColor(4, 1);
  const ToolRun run = RunTool({Path("turned.jpg"), "-o", Path("out.png"), "--pick", "4,1"});
  ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  const QImage out = ReadBack(Path("out.png"));
  ASSERT_EQ(out.size(), seen.size());
  QImage colour = out;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 5; ++x) colour.scanLine(y)[4 * x + 3] = 255;
  }
  EXPECT_EQ(colour, seen);
  EXPECT_EQ(AlphaOf(out),
            ExpectedAlpha(seen, KeyOf({picked.red(), picked.green(), picked.blue()}, 128)));
  // And a pick inside the stored size but outside the turned one is refused.
  const ToolRun outside = RunTool({Path("turned.jpg"), "-o", Path("o2.png"), "--pick", "7,0"});
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_TRUE(outside.standardError.contains(QStringLiteral("outside the 5 x 8 image")));
}

TEST_F(BatchStreamsTest, SixteenBitInputIsKeyedOnItsEightBitValuesWithOneWarning) {
  QImage deep(6, 4, QImage::Format_RGBA64);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      deep.setPixelColor(
          x, y, QColor::fromRgba64(x * 9000 + 77, y * 15000 + 3, 40000 + x * 33, 65535 - x * 1000));
    }
  }
  const QByteArray png = Encoded(deep, "png");
  WriteFile(Path("deep.png"), png);
  const ToolRun run = RunTool({Path("deep.png"), "-o", Path("out.png"), "--key", "30,60,90"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.standardError.toStdString(),
            QStringLiteral("keyfade-batch: %1: has more than 8 bits a channel; it is keyed "
                           "and written with 8\n")
                .arg(Path("deep.png"))
                .toStdString());
  // Qt's own conversion of the same PNG to 8 bits sets the expected values, so the tool's
  // reduction is measured against Qt's.
  const QImage eight = QImage::fromData(png).convertToFormat(QImage::Format_RGBA8888);
  EXPECT_EQ(AlphaOf(ReadBack(Path("out.png"))), ExpectedAlpha(eight, KeyOf({30, 60, 90}, 128)));
}

TEST_F(BatchStreamsTest, MessagesANewUserMeets) {
  const QByteArray png = Encoded(Picture(6, 4, 7), "png");
  WriteFile(Path("photo.png"), png);
  // libpng passes over a damaged ancillary chunk and a profile it cannot use.
  WriteFile(Path("crc.png"), WithChunk(png, "tEXt", "Comment\0hello", true));
  // The explicit length keeps both zero bytes, which a plain literal would lose at the first: one
  // ends the profile's name, the other is the compression method. The 20 letters after them are no
  // valid compressed profile.
  WriteFile(Path("icc.png"),
            WithChunk(png, "iCCP", QByteArray("bad\0\0", 5) + QByteArray(20, 'x')));
  const QString photo = Path("photo.png");
  const struct {
    const char* name;
    QStringList arguments;
    int exitCode;
    QString error;  // all of standard error; empty is none
  } cases[] = {
      {"type in any case", {photo, "-o", Path("a.png"), "--key", "1,2,3", "--type", "HSV"}, 0, {}},
      {"unknown option as typed",
       {photo, "-o", Path("a.png"), "--key", "1,2,3", "--frobnicate"},
       2,
       "keyfade-batch: unknown option \"--frobnicate\"\nTry 'keyfade-batch --help' for more "
       "information.\n"},
      {"unblend without invert",
       {photo, "-o", Path("a.png"), "--key", "1,2,3", "--unblend", "6"},
       2,
       "keyfade-batch: --unblend takes the key colour out of the edges, so it needs --invert (the "
       "key colour made transparent)\nTry 'keyfade-batch --help' for more information.\n"},
      {"no such file",
       {Path("nope.png"), "-o", Path("a.png"), "--key", "1,2,3"},
       1,
       QStringLiteral("keyfade-batch: %1: no such file\n").arg(Path("nope.png"))},
      {"not an image",
       {Path("crc.png") + "x", "-o", Path("a.png"), "--key", "1,2,3"},
       1,
       QStringLiteral("keyfade-batch: %1x: no such file\n").arg(Path("crc.png"))},
      {"a flaw said once in our words",
       {Path("crc.png"), "-o", Path("b.png"), "--key", "1,2,3"},
       0,
       QStringLiteral(
           "keyfade-batch: %1: the PNG reader passed over a flaw in the file (tEXt: CRC error)\n")
           .arg(Path("crc.png"))},
      {"a harmless profile dropped",
       {Path("icc.png"), "-o", Path("c.png"), "--key", "1,2,3"},
       0,
       {}},
      {"pick outside",
       {photo, "-o", Path("a.png"), "--pick", "6,0"},
       1,
       QStringLiteral("keyfade-batch: %1: the pick 6,0 lies outside the 6 x 4 image\n").arg(photo)},
  };
  // Exit status and the full error text are checked, so a line that Qt or libpng printed by itself
  // would fail a row, also one that expects an empty text.
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(run.standardError.toStdString(), c.error.toStdString()) << c.name;
  }

  // -o DIR/ makes the folder, and -o - writes no file named "-".
  const ToolRun made =
      RunTool({photo, Path("crc.png"), "-o", Path("new/deeper/"), "--key", "1,2,3"});
  EXPECT_EQ(made.exitCode, 0);
  EXPECT_TRUE(QFile::exists(Path("new/deeper/photo.png")));
  const ToolRun piped =
      RunShell(QStringLiteral("\"$TOOL\" photo.png -o - --key 1,2,3 | head -c 4"), dir_.path());
  // The pipeline's status is head's, so just the bytes are checked here. The tool ran in the
  // temporary folder, so that is where a file named "-" would appear.
  EXPECT_EQ(piped.outputBytes, QByteArray("\x89PNG"));
  EXPECT_FALSE(QFile::exists(Path("-")));
}

}  // namespace
}  // namespace keyfade::batch
