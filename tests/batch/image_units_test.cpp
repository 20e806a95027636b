// The pieces between the command line and the keying engine: picking, output formats and
// the plan of outputs.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include "batch/key_sample.h"
#include "batch/output_plan.h"
#include "imageio/output_format.h"
#include "imageio/write_image.h"
#include "platform/failure.h"
#include "stored_pixels.h"

namespace keyfade::batch {
namespace {

// A new QImage holds uninitialised bytes, so the fill is needed. Black adds 0 to a channel's sum,
// so a test sets just the pixels it is about.
QImage Rgba(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888);
  image.fill(Qt::black);
  return image;
}

TEST(SampleKeyColor, OnePixelIsItsOwnColour) {
  QImage image = Rgba(3, 2);
  // Format_RGBA8888 is not premultiplied, so the colour stays stored under alpha 0 and must still
  // be picked.
  image.setPixelColor(2, 1, QColor(10, 20, 30, 0));
  const KeyColor key = SampleKeyColor(image, {2, 1}, 1);
  EXPECT_EQ(key.red, 10);
  EXPECT_EQ(key.green, 20);
  EXPECT_EQ(key.blue, 30);
}

TEST(SampleKeyColor, SquareIsClippedAtTheEdgeAndRoundedHalfToEven) {
  // The 3 x 3 square at the corner keeps 2 x 2 pixels. Red sums to 2 (mean 0.5 -> 0),
  // green to 6 (1.5 -> 2), blue to 5 (1.25 -> 1). The pixel outside it does not count.
  QImage image = Rgba(4, 3);
  image.setPixelColor(0, 0, QColor(1, 3, 2));
  image.setPixelColor(1, 0, QColor(1, 1, 1));
  image.setPixelColor(0, 1, QColor(0, 1, 1));
  image.setPixelColor(1, 1, QColor(0, 1, 1));
  image.setPixelColor(2, 2, QColor(255, 255, 255));
  // The sums are divided by the 4 pixels kept, not the 9 of the full square: 6 / 9 would give
  // green 1, not 2. Red tells half-to-even from half-up, which would give 1.
  const KeyColor key = SampleKeyColor(image, {0, 0}, 3);
  EXPECT_EQ(key.red, 0);
  EXPECT_EQ(key.green, 2);
  EXPECT_EQ(key.blue, 1);
}

TEST(SampleKeyColor, AHugeSquareAveragesTheWholeImage) {
  QImage image = Rgba(2, 1);
  image.setPixelColor(1, 0, QColor(255, 3, 200));
  // The side is the largest 32-bit int, so even 1 + side does not fit in an int; clipping has to
  // cope with that and still keep both pixels.
  const KeyColor key = SampleKeyColor(image, {1, 0}, 2147483647);
  EXPECT_EQ(key.red, 128);  // 127.5, to even
  EXPECT_EQ(key.green, 2);  // 1.5, to even
  EXPECT_EQ(key.blue, 100);
}

TEST(SampleKeyColor, APickOutsideTheImageFails) {
  const QImage image = Rgba(3, 2);
  // Positions count from 0, so these are the first column and the first row past the image. Each
  // is outside on one axis alone, so both axes need their own check.
  for (const PixelPosition at : {PixelPosition{3, 0}, PixelPosition{0, 2}}) {
    try {
      SampleKeyColor(image, at, 1);
      // Reached only when nothing was thrown; it is not fatal, so the loop goes on to the next
      // position.
      ADD_FAILURE() << at.x << "," << at.y << " was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), failure::kSubscriptOutOfRange);
      EXPECT_TRUE(failure.description().contains(QStringLiteral("3 x 2")));
    }
  }
}

TEST(OutputFormat, FromTheExtensionWithPngByDefault) {
  EXPECT_EQ(FormatOfPath(QStringLiteral("a/b.PNG")), QByteArray("png"));
  // The dot belongs to the directory, so the extension must be sought in the last part of the path
  // alone.
  EXPECT_EQ(FormatOfPath(QStringLiteral("a.v2/noextension")), QByteArray("png"));
  EXPECT_EQ(FormatOfPath(QStringLiteral("x.jpg")), QByteArray("jpg"));
  // An unknown extension gives an empty name, not the png default, which keeps it apart from a
  // path with no extension.
  EXPECT_EQ(FormatOfPath(QStringLiteral("x.unknownformat")), QByteArray());
}

// A format that is said to hold alpha must keep every alpha byte, written as the tool
// writes it, and the colour under it, down to alpha 0; every other writable format must
// lose something. The image is of a size that no icon format keeps (ICNS, from Qt's extra
// image plug-ins, holds a 16 x 16 image exactly but scales any other size to one of its own).
TEST(OutputFormat, HoldsAlphaExactlyWhenItRoundTrips) {
  QImage image(17, 15, QImage::Format_RGBA8888);
  for (int y = 0; y < 15; ++y) {
    // Alpha runs from 0 at the first pixel to 16 + 17 * 14 = 254 at the last, each value once. The
    // first pixel has blue 99 under alpha 0, which premultiplying would lose.
    for (int x = 0; x < 17; ++x) image.setPixelColor(x, y, QColor(x * 15, y * 17, 99, x + 17 * y));
  }
  QTemporaryDir dir;
  QList<QByteArray> formats = QImageWriter::supportedImageFormats();
  for (const char* own : {"png", "webp", "tiff"}) {
    if (!formats.contains(own)) formats.append(own);  // written by their own libraries
  }
  for (const QByteArray& format : formats) {
    const QString path = dir.filePath(QStringLiteral("out.") + QString::fromLatin1(format));
    WriteSettings how;
    how.format = format;
    WriteImageAtomically(image, path, how);
    // The comparison needs both images in one pixel layout, hence the conversion. A file QImage
    // cannot read gives a null image, which counts as not exact.
    const QImage back = format == "tiff"   ? testing::ReadTiffAsStored(path)
                        : format == "webp" ? testing::ReadWebpAsStored(path)
                                           : QImage(path).convertToFormat(QImage::Format_RGBA8888);
    const bool exact = back == image;
    // This fails both ways: for a format said to hold alpha that loses something, and for one said
    // not to that comes back intact.
    EXPECT_EQ(FormatHoldsAlpha(format), exact) << format.constData();
  }
}

// Each test gets a fresh fixture and so its own empty directory, removed with it. The directory
// itself exists; a name from In() does not until a test creates it, and the plan depends on that
// difference.
class OutputPlanTest : public ::testing::Test {
 protected:
  BatchOptions Options(QStringList inputs, QString output, bool mask = false) {
    BatchOptions options;
    options.inputs = std::move(inputs);
    options.output = std::move(output);
    options.mask = mask;
    return options;
  }
  QString In(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(OutputPlanTest, OneInputToAFileInTheFormatOfItsExtension) {
  const OutputPlan plan = PlanOutputs(Options({QStringLiteral("a.jpg")}, In("out.png")));
  // Fatal, because the lines below index jobs, which is empty when the plan is refused.
  ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
  ASSERT_EQ(plan.jobs.size(), 1u);
  EXPECT_EQ(plan.jobs[0].output, In("out.png"));
  EXPECT_EQ(plan.jobs[0].format, QByteArray("png"));
}

TEST_F(OutputPlanTest, IntoADirectoryUnderEachInputsNameAsPng) {
  const OutputPlan plan =
      PlanOutputs(Options({QStringLiteral("x/a.jpg"), QStringLiteral("b.tar.bmp")}, dir_.path()));
  ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
  ASSERT_EQ(plan.jobs.size(), 2u);
  EXPECT_EQ(plan.jobs[0].output, In("a.png"));
  // Only the last extension is replaced, and the input's own directory is dropped, as x/a.jpg
  // shows above.
  EXPECT_EQ(plan.jobs[1].output, In("b.tar.png"));
  EXPECT_EQ(plan.jobs[1].format, QByteArray("png"));
}

TEST_F(OutputPlanTest, RefusesWhatCannotWorkAsAWhole) {
  // The temporary QFile closes at once and leaves an empty file behind. Without it, two inputs to
  // a missing name would be planned as a directory to make.
  ASSERT_TRUE(QFile(In("file.png")).open(QIODevice::WriteOnly));
  // Names clash after the extension is replaced: x/a.png and y/a.jpg both become a.png. The
  // unknown format is tried with a mask, so that the alpha rule cannot be what refuses it.
  const struct {
    BatchOptions options;
    const char* mentions;
  } cases[] = {
      {Options({QStringLiteral("a"), QStringLiteral("b")}, In("file.png")), "this is a file"},
      {Options({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("-")), "one input"},
      {Options({QStringLiteral("-")}, dir_.path()), "standard input (-) has no name"},
      {Options({QStringLiteral("x/a.png"), QStringLiteral("y/a.jpg")}, dir_.path()),
       "both be written"},
      {Options({QStringLiteral("a"), QStringLiteral("a")}, dir_.path()), "both be written"},
      {Options({QStringLiteral("a")}, In("out.jpg")), "cannot hold alpha"},
      {Options({QStringLiteral("a")}, In("out.bmp")), "cannot hold alpha"},
      {Options({QStringLiteral("a")}, In("out.nosuchformat"), true), "no image format"},
  };
  for (const auto& c : cases) {
    const OutputPlan plan = PlanOutputs(c.options);
    // One bad output refuses the whole batch; no partial list of jobs is handed out.
    EXPECT_TRUE(plan.jobs.empty());
    EXPECT_TRUE(plan.error.contains(QString::fromUtf8(c.mentions)))
        << c.options.output.toStdString() << " -> " << plan.error.toStdString();
  }
}

TEST_F(OutputPlanTest, AMissingDirectoryEndingInASlashIsToBeMade) {
  const OutputPlan plan =
      PlanOutputs(Options({QStringLiteral("a.jpg"), QStringLiteral("b.png")}, In("new/")));
  ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
  // The slash is kept here, yet the job's path below has just one between directory and name.
  EXPECT_EQ(plan.directoryToMake, In("new/"));
  EXPECT_EQ(plan.jobs[1].output, In("new/b.png"));
  EXPECT_TRUE(PlanOutputs(Options({QStringLiteral("a")}, dir_.path())).directoryToMake.isEmpty());
  // Several inputs can only go into a directory, slash or not.
  const OutputPlan several =
      PlanOutputs(Options({QStringLiteral("a.jpg"), QStringLiteral("b.png")}, In("made")));
  ASSERT_TRUE(several.error.isEmpty()) << several.error.toStdString();
  EXPECT_EQ(several.directoryToMake, In("made"));
  EXPECT_EQ(several.jobs[0].output, In("made/a.png"));
  // One input without a slash is a file.
  EXPECT_EQ(PlanOutputs(Options({QStringLiteral("a")}, In("made"))).jobs[0].output, In("made"));
}

TEST_F(OutputPlanTest, StandardStreamsAndTheFormatsThatHoldAlpha) {
  const struct {
    const char* input;
    QString output;
    const char* format;
  } cases[] = {
      {"-", QStringLiteral("-"), "png"}, {"a.png", QStringLiteral("-"), "png"},
      {"-", In("out.webp"), "webp"},     {"a", In("out.TIF"), "tiff"},
      {"a", In("out.tiff"), "tiff"},
  };
  for (const auto& c : cases) {
    const OutputPlan plan = PlanOutputs(Options({QString::fromUtf8(c.input)}, c.output));
    ASSERT_TRUE(plan.error.isEmpty()) << c.input << " " << plan.error.toStdString();
    // A dash is passed on unchanged as the output, and having no extension it gets png.
    EXPECT_EQ(plan.jobs[0].output, c.output);
    EXPECT_EQ(plan.jobs[0].format, QByteArray(c.format)) << c.output.toStdString();
  }
}

TEST_F(OutputPlanTest, MaskMayBeWrittenInAnyFormat) {
  // The same output without the mask flag is refused above, since a keyed image needs alpha and a
  // mask does not.
  const OutputPlan plan = PlanOutputs(Options({QStringLiteral("a")}, In("out.jpg"), true));
  ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
  EXPECT_EQ(plan.jobs[0].format, QByteArray("jpg"));
}

}  // namespace
}  // namespace keyfade::batch
