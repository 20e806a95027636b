#include "imageio/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "platform/failure.h"

namespace keyfade {
namespace {

// What the libpng callbacks share. libpng reports errors by longjmp, so the encoding
// below keeps no object with a destructor alive across its calls.
struct Encoding {
  ByteSink* sink = nullptr;
  const std::function<void(int)>* rowsDone = nullptr;
  char error[200] = {};
  bool sinkFailed = false;
};

Encoding* EncodingOf(png_structp png) { return static_cast<Encoding*>(png_get_io_ptr(png)); }

void OnError(png_structp png, png_const_charp message) {
  Encoding* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
  std::snprintf(encoding->error, sizeof encoding->error, "%s", message);
  png_longjmp(png, 1);
}

// libpng's warnings while writing concern only ancillary data that this encoder never
// writes; there is nothing for a user to act on.
void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t size) {
  Encoding* encoding = EncodingOf(png);
  if (!encoding->sink->Write(data, size)) {
    encoding->sinkFailed = true;
    png_error(png, "write failed");
  }
}

void OnFlush(png_structp) {}

void OnRow(png_structp png, png_uint_32, int) {
  const Encoding* encoding = EncodingOf(png);
  if (*encoding->rowsDone) (*encoding->rowsDone)(1);
}

// Returns false with `encoding.error` set. No C++ object with a destructor is created
// between setjmp and the end of the libpng calls.
bool Encode(const QImage& image, int level, Encoding& encoding) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, OnError, OnWarning);
  if (png == nullptr) {
    std::snprintf(encoding.error, sizeof encoding.error, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    if (info == nullptr) std::snprintf(encoding.error, sizeof encoding.error, "out of memory");
    return false;
  }
  png_set_write_fn(png, &encoding, OnWrite, OnFlush);
  png_set_write_status_fn(png, OnRow);
  png_set_compression_level(png, level);
  // Level 0 stores the rows; filtering them would only cost time.
  if (level == 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  const bool grey = image.format() == QImage::Format_Grayscale8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
               static_cast<png_uint_32>(image.height()), 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) png_write_row(png, image.constScanLine(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void EncodePng(const QImage& image, int level, ByteSink& sink,
               const std::function<void(int rows)>& rowsDone) {
  Encoding encoding;
  encoding.sink = &sink;
  encoding.rowsDone = &rowsDone;
  if (image.format() != QImage::Format_RGBA8888 && image.format() != QImage::Format_Grayscale8) {
    throw Failure(failure::kInvalidPicture,
                  QStringLiteral("internal: no PNG layout for this image"));
  }
  if (!Encode(image, level, encoding)) {
    throw Failure(failure::kFileAccess, encoding.sinkFailed
                                            ? sink.error()
                                            : QStringLiteral("the PNG encoder failed: %1")
                                                  .arg(QString::fromLatin1(encoding.error)));
  }
}

}  // namespace keyfade
