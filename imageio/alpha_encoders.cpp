/*
 * Encodes an image through libwebp or libtiff and turns their error codes and messages into a
 * Failure that names the output. The WebP path builds the whole file in memory and then hands it
 * to the save file in one write, while the TIFF path lets libtiff write to the file's descriptor
 * row by row. Both release the library's objects before throwing, because no destructor does it
 * for them. Neither commits the save file, which stays with the caller.
 */
#include "imageio/alpha_encoders.h"

#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

#include <QFile>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "imageio/shown_name.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

[[noreturn]] void CannotWrite(const QSaveFile& file, const QString& reason) {
  throw Failure(
      failure::kFileAccess,
      QStringLiteral("%1: cannot be written: %2").arg(ShownFileName(file.fileName()), reason));
}

int CollectTiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  char* message = static_cast<char*>(user);
  // Only the first message is kept, since later ones tend to be consequences of it. The 200 must
  // match the size of the `error` buffer in EncodeTiff.
  if (message[0] == '\0') std::vsnprintf(message, 200, format, arguments);
  return 1;  // handled: libtiff prints nothing
}

// libwebp's lossless presets run from 0 (fastest) to 9 (smallest).
constexpr int kQuickWebpLevel = 0;

int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

void EncodeWebp(const QImage& given, QSaveFile& file, WebpEffort effort) {
  // WebP has no grey layout: a mask goes in as opaque RGB.
  const QImage image = given.format() == QImage::Format_Grayscale8
                           ? given.convertToFormat(QImage::Format_RGBA8888)
                           : given;
  // A conversion that runs out of memory gives a null image rather than an exception.
  if (image.isNull()) throw std::bad_alloc();
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
    CannotWrite(file, QStringLiteral("the WebP encoder cannot start"));
  // The preset replaces the effort settings made by WebPConfigInit, so it has to come after it.
  // Standard keeps those defaults.
  if (effort == WebpEffort::Quick && !WebPConfigLosslessPreset(&config, kQuickWebpLevel))
    CannotWrite(file, QStringLiteral("the WebP encoder cannot start"));
  config.lossless = 1;
  config.exact = 1;  // keep the colour under alpha 0
  if (effort == WebpEffort::Quick) config.thread_level = 1;
  // Must be set before the import: otherwise the pixels would be converted to YUV, which loses
  // colour even in lossless mode.
  picture.use_argb = 1;
  picture.width = image.width();
  picture.height = image.height();
  WebPMemoryWriter memory;
  WebPMemoryWriterInit(&memory);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &memory;
  const bool encoded =
      WebPPictureImportRGBA(&picture, image.constBits(), static_cast<int>(image.bytesPerLine())) &&
      WebPEncode(&config, &picture);
  const int error = picture.error_code;
  // Frees the picture's pixels on success and failure alike. The encoded bytes belong to `memory`
  // and are released separately.
  WebPPictureFree(&picture);
  if (!encoded) {
    WebPMemoryWriterClear(&memory);
    CannotWrite(file, error == VP8_ENC_ERROR_BAD_DIMENSION
                          ? QStringLiteral("WebP holds at most 16383 x 16383 pixels")
                          : QStringLiteral("the WebP encoder failed (error %1)").arg(error));
  }
  const qint64 written =
      file.write(reinterpret_cast<const char*>(memory.mem), static_cast<qint64>(memory.size));
  // Compared before the clear below, which resets memory.size to 0.
  const bool whole = written == static_cast<qint64>(memory.size);
  WebPMemoryWriterClear(&memory);
  if (!whole) CannotWrite(file, file.errorString());
}

// Every format but Grayscale8 is taken to have four bytes a pixel. Rows are copied without
// QImage's padding: a grey image 5 pixels wide has 8-byte scan lines, but 5 bytes of each are
// written.
void EncodeTiff(const QImage& image, int level, QSaveFile& file,
                const std::function<void(int rows)>& rowsDone) {
  const bool grey = image.format() == QImage::Format_Grayscale8;
  // libtiff's predictor rewrites the row it is given, so it gets a copy.
  std::vector<uchar> row(static_cast<std::size_t>(image.width()) * (grey ? 1 : 4));
  // libtiff closes the descriptor it is given, so it gets a copy of the save file's.
  if (!file.flush()) CannotWrite(file, file.errorString());
  // Bytes Qt still held in its buffer had to be flushed first, as libtiff writes past that buffer.
  const int fd = ::dup(file.handle());
  if (fd < 0) CannotWrite(file, QStringLiteral("no descriptor is left"));
  // Has to outlive `tiff`, whose error handler writes into it up to TIFFClose. An empty string
  // means that no message came.
  char error[200] = {};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, CollectTiffError, error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
  TIFF* tiff = TIFFFdOpenExt(fd, QFile::encodeName(file.fileName()).constData(), "w", options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) {
    ::close(fd);
    CannotWrite(file, QString::fromLocal8Bit(error));
  }
  // Declares the fourth sample as alpha that is not multiplied into the colour, so readers take
  // the RGB values as they are.
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height()));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  if (grey) {
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  } else {
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  }
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // Level 0 leaves the file uncompressed and without a predictor. The compression is set first
  // because the quality and predictor tags belong to its codec.
  if (level > 0) {
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, level);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  // The default strip size is worked out from the row size, so width, sample depth and sample
  // count must be set by now.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  bool written = true;
  for (int y = 0; y < image.height() && written; ++y) {
    std::memcpy(row.data(), image.constScanLine(y), row.size());
    written = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    if (written && rowsDone) rowsDone(1);
  }
  // Flushing here makes a failure in the last strip or the directory visible, as TIFFClose returns
  // nothing.
  written = written && TIFFFlush(tiff) == 1;
  TIFFClose(tiff);
  if (!written)
    CannotWrite(file, error[0] != '\0' ? QString::fromLocal8Bit(error)
                                       : QStringLiteral("the TIFF encoder failed"));
}

}  // namespace keyfade
