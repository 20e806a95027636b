// A large PNG deflated in pieces: the same bytes on any number of threads, and the image
// read back exactly by libpng itself and by Qt.

#include "imageio/png_pieces.h"

#include <gtest/gtest.h>
#include <png.h>

#include <QImage>
#include <vector>

#include "imageio/byte_sink.h"
#include "imageio/png_encoder.h"

namespace keyfade::batch {
namespace {

class MemorySink : public ByteSink {
 public:
  bool Write(const std::uint8_t* bytes, std::size_t size) override {
    data.insert(data.end(), bytes, bytes + size);
    return true;
  }
  QString error() const override { return QString(); }
  std::vector<std::uint8_t> data;
};

// The pixels as libpng's own simplified reader gives them, in the image's layout.
QImage ReadWithLibpng(const std::vector<std::uint8_t>& png, QImage::Format format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return QImage();
  image.format = format == QImage::Format_Grayscale8 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  QImage out(static_cast<int>(image.width), static_cast<int>(image.height), format);
  if (!png_image_finish_read(&image, nullptr, out.bits(),
                             static_cast<png_int_32>(out.bytesPerLine()), nullptr)) {
    return QImage();
  }
  return out;
}

QImage Large(QImage::Format format) {
  // 4 pieces or more; rows of edges, gradients and noise so that every filter is chosen.
  QImage image(format == QImage::Format_Grayscale8 ? 6000 : 1500, 3000, format);
  std::uint32_t noise = 12345;
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (qsizetype i = 0; i < image.bytesPerLine(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      row[i] = static_cast<uchar>(y % 3 == 0 ? (noise >> 24) : (i * 7 + y) % 251);
    }
  }
  return image;
}

TEST(PngPieces, SameBytesOnAnyThreadsAndExactThroughLibpngAndQt) {
  for (const QImage::Format format : {QImage::Format_RGBA8888, QImage::Format_Grayscale8}) {
    const QImage image = Large(format);
    ASSERT_TRUE(EncodesInPieces(image));
    for (const int level : {0, 1, 6}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " level " << level);
      MemorySink one, many;
      int rows = 0;
      EncodePngInPieces(image, level, 1, one, [&](int n) { rows += n; });
      EncodePngInPieces(image, level, 8, many, {});
      EXPECT_EQ(rows, image.height());
      EXPECT_TRUE(one.data == many.data);
      EXPECT_EQ(ReadWithLibpng(one.data, format), image);
      const QImage viaQt = QImage::fromData(one.data.data(), static_cast<int>(one.data.size()))
                               .convertToFormat(format);
      EXPECT_EQ(viaQt, image);
    }
  }
}

TEST(PngPieces, SmallImagesGoThroughLibpngWhole) {
  const QImage small(640, 480, QImage::Format_RGBA8888);
  EXPECT_FALSE(EncodesInPieces(small));
  QImage image = Large(QImage::Format_RGBA8888).copy(0, 0, 300, 200);
  MemorySink sink;
  int rows = 0;
  EncodePng(image, 6, sink, [&](int n) { rows += n; });
  EXPECT_EQ(rows, 200);
  EXPECT_EQ(ReadWithLibpng(sink.data, QImage::Format_RGBA8888), image);
}

}  // namespace
}  // namespace keyfade::batch
