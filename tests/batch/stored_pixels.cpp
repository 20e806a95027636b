/*
 * Decodes a file straight through libtiff or libwebp and copies the samples into a QImage, with no
 * colour conversion on the way. Both functions work alone and share no state. Each gives a null
 * image on failure and releases what the library allocated before it returns.
 */
#include "stored_pixels.h"

#include <tiffio.h>
#include <webp/decode.h>

#include <QFile>
#include <cstring>

namespace keyfade::batch::testing {

QImage ReadTiffAsStored(const QString& path) {
  TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
  if (tiff == nullptr) return QImage();
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // Just these two layouts match a QImage format byte for byte, so that libtiff can write its rows
  // directly into the image.
  if (samples != 4 && samples != 1) {
    TIFFClose(tiff);
    return QImage();
  }
  QImage image(static_cast<int>(width), static_cast<int>(height),
               samples == 4 ? QImage::Format_RGBA8888 : QImage::Format_Grayscale8);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, image.scanLine(static_cast<int>(y)), y, 0) != 1) {
      // One unreadable row discards the whole image, so a caller never compares half-read pixels.
      image = QImage();
      break;
    }
  }
  TIFFClose(tiff);
  return image;
}

QImage ReadWebpAsStored(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  const QByteArray bytes = file.readAll();
  int width = 0, height = 0;
  std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size()), &width, &height);
  if (rgba == nullptr) return QImage();
  QImage image(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    // The decoder's rows follow each other without gaps, width * 4 bytes each, while the image has
    // its own row addresses; hence a copy for each row.
    std::memcpy(image.scanLine(y), rgba + std::size_t(y) * width * 4, std::size_t(width) * 4);
  }
  WebPFree(rgba);
  return image;
}

}  // namespace keyfade::batch::testing
