/*
 * Encodes an image as lossless WebP or as TIFF into an open save file, which the caller still has
 * to commit. WebP is built whole in memory and then written in one go; TIFF goes out row by row as
 * libtiff calls back into the functions here, which share one TiffFile for the descriptor and the
 * first error. Both paths flush the save file before they write to its descriptor, and report
 * encoding and write failures by throwing WriteFailure.
 */
#include "imageio/alpha_encoders.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

#include <QFile>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "imageio/byte_sink.h"
#include "imageio/write_failure.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

[[noreturn]] void CannotWrite(const QSaveFile& file, const QString& reason, int systemError = 0) {
  throw WriteFailure(file.fileName(), reason, systemError);
}

// libtiff writes through these, on the save file's descriptor, so that a failed write keeps
// its errno: libtiff itself says only "Write error at scanline N".
struct TiffFile {
  int fd = -1;
  int systemError = 0;  // the first write's or seek's failure
  char error[200] = {};
};

TiffFile* TiffFileOf(thandle_t handle) { return static_cast<TiffFile*>(handle); }

tmsize_t ReadTiff(thandle_t handle, void* bytes, tmsize_t size) {
  return ::read(TiffFileOf(handle)->fd, bytes, static_cast<std::size_t>(size));
}

// All or nothing: the full size, or -1 after a failure. The first errno stays, since later
// failures may only follow from it.
tmsize_t WriteTiff(thandle_t handle, void* bytes, tmsize_t size) {
  TiffFile* file = TiffFileOf(handle);
  DescriptorSink sink(file->fd);
  if (sink.Write(static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(size)))
    return size;
  if (file->systemError == 0) file->systemError = sink.systemError();
  return -1;
}

// A failed lseek's -1 becomes the largest unsigned value, which cannot be the position asked for.
toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  TiffFile* file = TiffFileOf(handle);
  const off_t at = ::lseek(file->fd, static_cast<off_t>(offset), whence);
  if (at < 0 && file->systemError == 0) file->systemError = errno;
  return static_cast<toff_t>(at);
}

int CloseTiff(thandle_t) { return 0; }  // the save file closes its descriptor

toff_t SizeOfTiff(thandle_t handle) {
  struct stat info {};
  return ::fstat(TiffFileOf(handle)->fd, &info) == 0 ? static_cast<toff_t>(info.st_size) : 0;
}

int MapTiff(thandle_t, void**, toff_t*) { return 0; }  // not mapped: read and written
void UnmapTiff(thandle_t, void*, toff_t) {}

// `user` is the TiffFile registered with the handler. The first message is kept, cut to 199
// characters and a closing zero.
int CollectTiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  char* message = static_cast<TiffFile*>(user)->error;
  if (message[0] == '\0') std::vsnprintf(message, sizeof TiffFile::error, format, arguments);
  return 1;  // handled: libtiff prints nothing
}

// libwebp's lossless presets run from 0 (fastest) to 9 (smallest).
constexpr int kQuickWebpLevel = 0;

// Returning 1 marks the warning as handled, so it does not reach standard error.
int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// Pixels other than grey are read as bytes in R, G, B, A order. The picture and the memory writer
// are C structures without destructors, so each is released by hand before a throw that follows
// its use.
void EncodeWebp(const QImage& given, QSaveFile& file, WebpEffort effort) {
  // WebP has no grey layout: a mask goes in as opaque RGB.
  const QImage image = given.format() == QImage::Format_Grayscale8
                           ? given.convertToFormat(QImage::Format_RGBA8888)
                           : given;
  // A conversion that runs out of memory returns a null image; a null image given by the caller
  // ends here too.
  if (image.isNull()) throw std::bad_alloc();
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
    CannotWrite(file, QStringLiteral("the WebP encoder cannot start"));
  // The preset overwrites several fields of the configuration, so it comes before the settings
  // below.
  if (effort == WebpEffort::Quick && !WebPConfigLosslessPreset(&config, kQuickWebpLevel))
    CannotWrite(file, QStringLiteral("the WebP encoder cannot start"));
  config.lossless = 1;
  config.exact = 1;  // keep the colour under alpha 0
  if (effort == WebpEffort::Quick) config.thread_level = 1;
  // Keeps the picture as ARGB; the import would otherwise convert it to YUV and lose colour.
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
  WebPPictureFree(&picture);
  if (!encoded) {
    WebPMemoryWriterClear(&memory);
    CannotWrite(file, error == VP8_ENC_ERROR_BAD_DIMENSION
                          ? QStringLiteral("WebP holds at most 16383 x 16383 pixels")
                          : QStringLiteral("the WebP encoder failed (error %1)").arg(error));
  }
  // Straight to the descriptor (nothing is buffered yet), so that a failure keeps its errno.
  DescriptorSink sink(file.handle());
  const bool whole = file.flush() && sink.Write(memory.mem, memory.size);
  // The reason for a failure is held by the sink, so the encoded bytes can go before the throw.
  WebPMemoryWriterClear(&memory);
  if (!whole) CannotWrite(file, sink.error(), sink.systemError());
}

// Takes Grayscale8 or four bytes a pixel in R, G, B, A order. Level 0 writes uncompressed; a
// higher one is the deflate level. `rowsDone` may be empty, and otherwise gets 1 after each row
// libtiff accepts.
void EncodeTiff(const QImage& image, int level, QSaveFile& file,
                const std::function<void(int rows)>& rowsDone) {
  const bool grey = image.format() == QImage::Format_Grayscale8;
  // libtiff's predictor rewrites the row it is given, so it gets a copy.
  std::vector<uchar> row(static_cast<std::size_t>(image.width()) * (grey ? 1 : 4));
  // libtiff writes past QSaveFile's buffer, so bytes still held there would land in the wrong
  // place later.
  if (!file.flush()) CannotWrite(file, file.errorString());
  TiffFile out;
  out.fd = file.handle();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // The handlers belong to this one TIFF, not to the process. They point at `out`, which must
  // therefore live until TIFFClose.
  TIFFOpenOptionsSetErrorHandlerExtR(options, CollectTiffError, &out);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
  TIFF* tiff =
      TIFFClientOpenExt(QFile::encodeName(file.fileName()).constData(), "w", &out, ReadTiff,
                        WriteTiff, SeekTiff, CloseTiff, SizeOfTiff, MapTiff, UnmapTiff, options);
  // The options are needed only for the open call, so they are freed before its result is tested.
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) CannotWrite(file, QString::fromLocal8Bit(out.error));
  // Declares the fourth sample as alpha that has not been multiplied into the colours.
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
  if (level > 0) {
    // The compression comes first, because the level and predictor tags exist only once their
    // codec is chosen. The predictor stores each sample's difference from the same channel one
    // pixel to the left: 10, 12, 13 becomes 10, 2, 1, which deflates better.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, level);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  // libtiff works out the strip size from the row's size, so the width, sample and compression
  // tags must be set by now.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  bool written = true;
  for (int y = 0; y < image.height() && written; ++y) {
    // Copies the pixels without QImage's padding: a grey row 5 pixels wide gives 5 bytes, though
    // its scan line takes 8.
    std::memcpy(row.data(), image.constScanLine(y), row.size());
    written = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    if (written && rowsDone) rowsDone(1);
  }
  // TIFFClose returns nothing, so the remaining data is flushed first, where a failure can still
  // be seen.
  written = written && TIFFFlush(tiff) == 1;
  // Closing may still write through the callbacks; it leaves the descriptor open for the save
  // file.
  TIFFClose(tiff);
  if (written) return;
  // The system's reason, in its words, when a write failed; else libtiff's.
  if (out.systemError != 0) CannotWrite(file, SystemErrorText(out.systemError), out.systemError);
  CannotWrite(file, out.error[0] != '\0' ? QString::fromLocal8Bit(out.error)
                                         : QStringLiteral("the TIFF encoder failed"));
}

}  // namespace keyfade
