// The wallpaper: loading the host's picture into the hidden holder, and tiling it.
#include "look/wallpaper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/controls/filter_window.h"
#include "platform/controls/image_box.h"
#include "platform/failure.h"
#include "tests/look/recording_surface.h"
#include "tests/support/fake_host.h"

namespace keyfade {
namespace {

QImage Picture(int width, int height, QColor color = Qt::blue) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(color);
  return picture;
}

// Lists the points in the order the tiling paints them, x running fastest: Grid({0, 100}, {0, 50})
// gives (0, 0), (100, 0), (0, 50), (100, 50). The comparisons with painted check this order as
// well as the places.
QList<QPoint> Grid(std::initializer_list<int> xs, std::initializer_list<int> ys) {
  QList<QPoint> points;
  for (int y : ys) {
    for (int x : xs) points.append(QPoint(x, y));
  }
  return points;
}

TEST(DrawPattern, TilesRowByRowUpToAndIncludingTheBounds) {
  struct Case {
    const char* name;
    double width, height;
    int tileWidth, tileHeight;
    QList<QPoint> painted;
  };
  // A tile is painted as long as its start does not exceed the rounded bound. With a width of 453
  // and tiles of 100, the start at 400 is in and 500 is out. With a bound of 0 the start at 0
  // still counts; with -5 even the first start is beyond it.
  const Case cases[] = {
      {"the panel", 453, 247, 100, 100, Grid({0, 100, 200, 300, 400}, {0, 100, 200})},
      {"a picture larger than the surface", 453, 247, 500, 300, Grid({0}, {0})},
      // A column and a row start at the bounds themselves, outside the client area.
      {"a tile that divides the bounds", 400, 100, 100, 100,
       Grid({0, 100, 200, 300, 400}, {0, 100})},
      // Bounds are rounded halves to even: 199.5 gives 200, 202.5 gives 202, 203.5 gives 204.
      {"a half rounded up to even", 199.5, 0, 100, 1, Grid({0, 100, 200}, {0})},
      {"a half rounded down to even", 202.5, 0, 203, 1, Grid({0}, {0})},
      {"another half rounded up", 203.5, 0, 203, 1, Grid({0, 203}, {0})},
      {"an empty surface", 0, 0, 10, 10, Grid({0}, {0})},
      {"a surface of negative size", -5, 10, 10, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSurface surface(c.width, c.height);
    ImageBox image1;
    // The holder takes the size of its picture, so this also sets the Width and Height by which
    // the tiling steps.
    image1.setPicture(Picture(c.tileWidth, c.tileHeight));
    Draw_Pattern(&surface, &image1);
    EXPECT_EQ(surface.painted, c.painted);
  }
}

TEST(DrawPattern, ReadsTheBoundsOnceAndVisibleForEveryTile) {
  RecordingSurface surface(453, 247);
  surface.laterWidth = 0;  // a change during the tiling is not seen
  // Five columns by three rows give the reads 0 to 14, of which the even ones see a visible
  // surface. A row has an odd number of tiles, so the pattern shifts: the second row begins with
  // read 5 and is painted at 100 and 300 only.
  surface.visibleAt = [](int read) { return read % 2 == 0; };
  ImageBox image1;
  image1.setPicture(Picture(100, 100));
  Draw_Pattern(&surface, &image1);
  // A second read of the width would return 0 and cut the tiling short.
  EXPECT_EQ(surface.widthReads, 1);
  EXPECT_EQ(surface.heightReads, 1);
  EXPECT_EQ(surface.visibleReads, 15);
  EXPECT_EQ(
      surface.painted,
      QList<QPoint>(
          {{0, 0}, {200, 0}, {400, 0}, {100, 100}, {300, 100}, {0, 200}, {200, 200}, {400, 200}}));
}

TEST(DrawPattern, PaintsNothingWhenInvisibleOrWithoutAPicture) {
  {
    SCOPED_TRACE("invisible");
    RecordingSurface surface(453, 247);
    surface.visibleAt = [](int) { return false; };
    ImageBox image1;
    image1.setPicture(Picture(100, 100));
    Draw_Pattern(&surface, &image1);
    EXPECT_EQ(surface.paintCalls, 0);
  }
  {
    SCOPED_TRACE("no picture, the holder at its laid-out size");
    RecordingSurface surface(453, 247);
    ImageBox image1;
    // The holder has a usable size but a null picture. PaintPicture counts a call even when it
    // refuses the picture, so a count of 0 shows that the tiling stopped before calling it.
    image1.resize(129, 113);
    Draw_Pattern(&surface, &image1);
    EXPECT_EQ(surface.paintCalls, 0);
  }
  // A tile size of 0 must end the tiling rather than repeat it for ever.
  for (const QSize size : {QSize(0, 100), QSize(100, 0), QSize(-3, 100)}) {
    SCOPED_TRACE(size.width());
    RecordingSurface surface(453, 247);
    // An ImageBox follows the size of its picture, so sizes like these need a SizedHolder. Its
    // picture is a real one, which leaves the size as the only reason to stop.
    SizedHolder image1;
    image1.picture = Picture(100, 100);
    image1.width = size.width();
    image1.height = size.height();
    Draw_Pattern(&surface, &image1);
    EXPECT_EQ(surface.paintCalls, 0);
  }
}

TEST(DrawPattern, AFailureEndsTheTilingAndKeepsWhatWasPainted) {
  RecordingSurface surface(453, 247);
  // Calls are counted from 0, so the fourth one fails: paintCalls reaches 4 while painted holds
  // three points. Draw_Pattern still returns normally, without passing the failure on.
  surface.failingPaint = 3;
  ImageBox image1;
  image1.setPicture(Picture(100, 100));
  Draw_Pattern(&surface, &image1);
  EXPECT_EQ(surface.paintCalls, 4);
  EXPECT_EQ(surface.painted, QList<QPoint>({{0, 0}, {100, 0}, {200, 0}}));

  // A surface that lacks a member fails at once.
  QObject plain;
  // The plain object stands first for the surface and then for the holder; neither call may throw.
  Draw_Pattern(&plain, &image1);
  RecordingSurface untouched(453, 247);
  Draw_Pattern(&untouched, &plain);
  EXPECT_EQ(untouched.paintCalls, 0);
}

// A window that tiles its wallpaper in its paint event, as the panel does.
class TiledWindow : public FilterWindow {
 public:
  ImageBox* image1 = AddControl<ImageBox>(QStringLiteral("Image1"));

 protected:
  // PaintPicture is refused outside a paint event, and PaintForm runs within one.
  void PaintForm() override { Draw_Pattern(this, image1); }
};

TEST(DrawPattern, AWindowShowsTheTiledPictureOverItsWholeArea) {
  TiledWindow window;
  window.resize(453, 247);
  // Green occurs nowhere in the tile, so a spot left untiled would match neither colour expected
  // below.
  window.setBackColor(0x00ff00);
  QImage tile = Picture(100, 100, Qt::blue);
  // One red pixel marks the top left of each copy. A grid that is off by a single pixel would show
  // blue at the corners.
  tile.setPixelColor(0, 0, Qt::red);
  window.image1->setPicture(tile);
  window.show();
  // Asked outside a paint event, the window only schedules a repaint.
  Draw_Pattern(&window, window.image1);

  const QImage shown = window.grab().toImage();
  ASSERT_EQ(shown.size(), QSize(453, 247));
  for (const QPoint corner : Grid({0, 100, 200, 300, 400}, {0, 100, 200})) {
    EXPECT_EQ(shown.pixelColor(corner), QColor(Qt::red)) << corner.x() << "," << corner.y();
  }
  // The last pixel of the window belongs to the tile that starts at (400, 200), which the window's
  // edges cut off.
  EXPECT_EQ(shown.pixelColor(452, 246), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(150, 50), QColor(Qt::blue));
}

// --- Loading ---------------------------------------------------------------------------

std::uint32_t Crc32(const QByteArray& bytes) {
  // The CRC-32 that PNG uses: it starts from all ones, takes the lowest bit first and is inverted
  // at the end.
  std::uint32_t crc = 0xffffffffu;
  for (const char byte : bytes) {
    // char may be signed; without the cast a byte such as 0x89 would spread its sign over the
    // upper 24 bits.
    crc ^= static_cast<std::uint8_t>(byte);
    // The subtraction gives all ones when the lowest bit is set and 0 otherwise, so the polynomial
    // is mixed in only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A small PNG whose header declares `width` x `height` pixels.
QByteArray PngDeclaring(std::uint32_t width, std::uint32_t height) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The pixel data stays that of a 2 x 2 picture; only the header is rewritten below.
  Picture(2, 2).save(&buffer, "PNG");
  // The IHDR chunk follows the 8-byte signature: length, type, then width and height.
  QByteArray ihdr = png.mid(12, 4 + 13);
  // ihdr begins with the chunk's type, so the width is 4 bytes in and the height 8. The length
  // field before it is left out because the checksum covers only type and data.
  qToBigEndian(width, ihdr.data() + 4);
  qToBigEndian(height, ihdr.data() + 8);
  png.replace(12, ihdr.size(), ihdr);
  char crc[4];
  // Without a matching checksum a decoder could refuse the file as damaged, and the declared size
  // would not be what is tested.
  qToBigEndian(Crc32(ihdr), crc);
  // The checksum follows the 17 bytes of type and data, at offset 29. Each replacement keeps its
  // length, so the later chunks do not move.
  png.replace(12 + ihdr.size(), 4, QByteArray(crc, 4));
  return png;
}

class LoadWallpaperTest : public ::testing::Test {
 protected:
  QString Write(const char* name, const QByteArray& bytes) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  QTemporaryDir dir_;
  FakeHost host_;
  ImageBox image1_;
};

TEST_F(LoadWallpaperTest, APictureFileFillsTheHolderAtItsSize) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Width and height differ so that swapping them would be noticed.
  Picture(7, 5, Qt::red).save(&buffer, "PNG");
  host_.SetText(QStringLiteral("Pim_WallpaperFilename"), Write("wall.png", png));

  LoadWallpaper(host_, &image1_);

  EXPECT_EQ(host_.memberNames(), QStringList({QStringLiteral("Pim_WallpaperFilename")}));
  ASSERT_FALSE(image1_.picture().isNull());
  EXPECT_EQ(image1_.picture().pixelColor(3, 2), QColor(Qt::red));
  EXPECT_EQ(image1_.size(), QSize(7, 5));
}

TEST_F(LoadWallpaperTest, AnythingButAReadablePictureLeavesTheHolderEmpty) {
  QByteArray corrupt = PngDeclaring(2, 2);
  // The damage is in the middle and leaves the PNG signature at the start intact, so looking at
  // the first bytes is not enough to refuse the file.
  corrupt.replace(corrupt.size() / 2, 8, "garbage!");
  const QString fifo = dir_.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  struct Case {
    const char* name;
    QString path;
  };
  const Case cases[] = {
      {"no name", QString()},
      {"missing", dir_.filePath(QStringLiteral("missing.png"))},
      {"empty", Write("empty.png", {})},
      {"not a picture", Write("text.png", "just some text\n")},
      {"corrupt", Write("corrupt.png", corrupt)},
      {"a directory", dir_.path()},
      // A FIFO with no writer would block an open or a read for ever.
      {"a FIFO", fifo},
      // 100000 x 100000 pixels of RGBA declared by a file of a few bytes.
      {"a decompression bomb", Write("bomb.png", PngDeclaring(100000, 100000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty holder at its laid-out size; a picture or size left by the
    // case before would blur the result.
    image1_.setPicture(QImage());
    image1_.resize(129, 113);
    host_.SetText(QStringLiteral("Pim_WallpaperFilename"), c.path);
    LoadWallpaper(host_, &image1_);
    EXPECT_TRUE(image1_.picture().isNull());
    EXPECT_EQ(image1_.size(), QSize(129, 113));
  }

  SCOPED_TRACE("the host fails");
  // A failure raised by the host must not leave LoadWallpaper either: nothing catches it here, so
  // it would end the test.
  host_.FailMember(QStringLiteral("Pim_WallpaperFilename"),
                   Failure(failure::kCallFailed, QStringLiteral("no wallpaper")));
  LoadWallpaper(host_, &image1_);
  EXPECT_TRUE(image1_.picture().isNull());
}

}  // namespace
}  // namespace keyfade
