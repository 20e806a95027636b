/*
 * Both writers take only RGBA8888 and answer with a reason on failure, or nullopt on success.
 * EncodeWebpLossless builds the whole file in memory and sets `out` only after the encoder
 * succeeded. WriteTiff sends rows to the descriptor as it goes, so a failure can leave part of a
 * file there.
 */
#include "host/exact_writers.h"

#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdint>
#include <memory>

namespace keyfade {

std::optional<QString> EncodeWebpLossless(const QImage& image, QByteArray& out) {
  if (image.format() != QImage::Format_RGBA8888) return QStringLiteral("not an RGBA image");
  if (image.width() > WEBP_MAX_DIMENSION || image.height() > WEBP_MAX_DIMENSION) {
    return QStringLiteral("WebP holds at most %1 pixels a side").arg(WEBP_MAX_DIMENSION);
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) return QStringLiteral("the WebP library does not match");
  config.lossless = 1;
  config.exact = 1;  // keep the colour under alpha 0
  config.method = 4;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return QStringLiteral("the WebP library does not match");
  // Makes the import keep ARGB pixels; otherwise it would convert them to YUV, which is not
  // lossless.
  picture.use_argb = 1;
  picture.width = image.width();
  picture.height = image.height();
  // Set up before the import allocates, so that each return from here on frees the picture.
  const std::unique_ptr<WebPPicture, void (*)(WebPPicture*)> freePicture(&picture, WebPPictureFree);
  if (!WebPPictureImportRGBA(&picture, image.constBits(), int(image.bytesPerLine()))) {
    return QStringLiteral("not enough memory to encode it");
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  const std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter*)> freeWriter(
      &writer, WebPMemoryWriterClear);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) {
    return picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY
               ? QStringLiteral("not enough memory to encode it")
               : QStringLiteral("the WebP encoder failed");
  }
  // QByteArray copies the bytes, which it must, since freeWriter releases writer.mem on return.
  out = QByteArray(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
  return std::nullopt;
}

std::optional<QString> WriteTiff(const QImage& image, int fd) {
  if (image.format() != QImage::Format_RGBA8888) return QStringLiteral("not an RGBA image");
  const int own = dup(fd);  // TIFFClose closes what it was given
  if (own < 0) return QStringLiteral("no file descriptor left");
  TIFF* tiff = TIFFFdOpen(own, "image.tif", "w");
  if (!tiff) {
    // A failed open leaves the duplicate with us, and no TIFFClose will follow to close it.
    close(own);
    return QStringLiteral("the TIFF library could not start the file");
  }
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  // The order matters: the predictor tag exists only once the compression is chosen, and the
  // default strip size is worked out from the width and sample layout set before it. The first
  // field refused ends the chain, and no row is then written.
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width())) &&
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height())) &&
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) &&
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra) &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
            TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  for (int y = 0; ok && y < image.height(); ++y) {
    // TIFFWriteScanline may encode in place with the predictor: give it a copy of the row.
    QByteArray row(reinterpret_cast<const char*>(image.constScanLine(y)),
                   qsizetype(image.width()) * 4);
    ok = TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1;
  }
  // The flush stands first so that it runs even after a failed row. Its result counts because
  // buffered data may only now reach the disk, and TIFFClose reports nothing.
  ok = TIFFFlush(tiff) == 1 && ok;
  TIFFClose(tiff);
  if (!ok) return QStringLiteral("the TIFF library could not write it (is the disk full?)");
  return std::nullopt;
}

}  // namespace keyfade
