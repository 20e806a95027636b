#include "imageio/png_reader.h"

#include <png.h>

#include <QByteArray>
#include <QIODevice>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace keyfade {
namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";

// One read's state. Everything that owns memory lives here, outside the frame that libpng
// jumps back to on an error, so that the jump skips no destructor.
struct Decoder {
  explicit Decoder(QIODevice& from) : device(from) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &Decoder::Error, &Decoder::Warning);
    if (png != nullptr) info = png_create_info_struct(png);
    if (info != nullptr) end = png_create_info_struct(png);
  }
  ~Decoder() { png_destroy_read_struct(&png, &info, &end); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  bool ready() const { return end != nullptr; }

  static void Error(png_structp png, png_const_charp message) {
    auto* self = static_cast<Decoder*>(png_get_error_ptr(png));
    std::snprintf(self->error, sizeof self->error, "%s", message);
    png_longjmp(png, 1);
  }
  static void Warning(png_structp png, png_const_charp message) {
    auto* self = static_cast<Decoder*>(png_get_error_ptr(png));
    self->warnings.append(QString::fromLatin1(message));
  }
  static void ReadBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* self = static_cast<Decoder*>(png_get_io_ptr(png));
    QIODevice& in = self->device;
    while (length > 0) {
      const qint64 got = in.read(reinterpret_cast<char*>(data), static_cast<qint64>(length));
      if (got <= 0) {
        self->endedEarly = true;
        png_error(png, "Read Error");
      }
      data += got;
      length -= static_cast<png_size_t>(got);
    }
  }

  QIODevice& device;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  bool endedEarly = false;
  bool refused = false;
  bool outOfMemory = false;
  char error[256] = {};
  QStringList warnings;
  PngHeader header;
  QImage image;
  std::vector<png_bytep> rows;
};

void SetColour(QImage& image, int index, QRgb colour) {
  // An index past the table (a 1-bit file with a longer colour table) is left out, as
  // QImage would, without its warning.
  if (index < image.colorCount()) image.setColor(index, colour);
}

bool Allocate(Decoder& d, QImage::Format format) {
  d.image = QImage(d.header.size, format);
  return !d.image.isNull();
}

// The transformations and the image format that Qt's PNG reader chooses for each kind of
// file, so that the bytes agree with it. 8-bit colour is the exception: Qt reads it as
// ARGB32 and swaps it to RGBA8888 afterwards; here libpng writes RGBA8888 at once.
bool SetUp(Decoder& d) {
  png_structp png = d.png;
  png_infop info = d.info;
  const int depth = png_get_bit_depth(png, info);
  const int colourType = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_bytep transAlpha = nullptr;
  png_color_16p transColour = nullptr;
  int transCount = 0;
  png_colorp palette = nullptr;
  int paletteCount = 0;
  png_set_interlace_handling(png);

  // 16 bits a channel: libpng rounds to 8 bits as Qt's conversion from its 16-bit formats
  // does, so no 8-byte image is needed in between. Qt's reader leaves an RGB file's tRNS
  // colour unexpanded and reads 6-byte pixels into an 8-byte format, which scrambles them;
  // here the colour becomes alpha, as for every other kind of file.
  if (depth == 16) {
    png_set_scale_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
      png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    if (!Allocate(d, QImage::Format_RGBA8888)) return false;
    png_read_update_info(png, info);
    return true;
  }
  if (colourType == PNG_COLOR_TYPE_GRAY) {
    if (depth == 1) {
      png_set_invert_mono(png);
      png_read_update_info(png, info);
      if (!Allocate(d, QImage::Format_Mono)) return false;
      d.image.setColorCount(2);
      d.image.setColor(1, qRgb(0, 0, 0));
      d.image.setColor(0, qRgb(255, 255, 255));
      if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) != 0 &&
          transColour != nullptr) {
        if (transColour->gray == 0) d.image.setColor(1, qRgba(0, 0, 0, 0));
        if (transColour->gray == 1) d.image.setColor(0, qRgba(255, 255, 255, 0));
      }
    } else if (depth == 8 && !transparency) {
      png_set_expand(png);
      if (!Allocate(d, QImage::Format_Grayscale8)) return false;
      png_read_update_info(png, info);
    } else {
      if (depth < 8) png_set_packing(png);
      const int levels = depth < 8 ? 1 << depth : 256;
      png_read_update_info(png, info);
      if (!Allocate(d, QImage::Format_Indexed8)) return false;
      d.image.setColorCount(levels);
      for (int i = 0; i < levels; ++i) {
        const int c = i * 255 / (levels - 1);
        d.image.setColor(i, qRgba(c, c, c, 0xff));
      }
      if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) != 0 &&
          transColour != nullptr && transColour->gray < levels) {
        d.image.setColor(transColour->gray, 0);
      }
    }
    return true;
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    if (png_get_PLTE(png, info, &palette, &paletteCount) == 0 || paletteCount > 256) return false;
    if (depth != 1) png_set_packing(png);
    png_read_update_info(png, info);
    const QImage::Format format = depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    if (!Allocate(d, format)) return false;
    png_get_PLTE(png, info, &palette, &paletteCount);
    d.image.setColorCount(format == QImage::Format_Mono ? 2 : paletteCount);
    int i = 0;
    if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) != 0 &&
        transAlpha != nullptr) {
      for (; i < transCount && i < paletteCount; ++i) {
        SetColour(d.image, i,
                  qRgba(palette[i].red, palette[i].green, palette[i].blue, transAlpha[i]));
      }
    }
    for (; i < paletteCount; ++i) {
      SetColour(d.image, i, qRgba(palette[i].red, palette[i].green, palette[i].blue, 0xff));
    }
    return true;
  }
  // 8-bit RGB, RGBA and grey with alpha.
  png_set_expand(png);
  if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  }
  if (!Allocate(d, QImage::Format_RGBA8888)) return false;
  png_read_update_info(png, info);
  return true;
}

// Pixels that name a colour past the table become the first colour, as in Qt's reader.
void ClampPaletteIndices(QImage& image) {
  if (image.format() != QImage::Format_Indexed8) return;
  const int colours = image.colorCount();
  for (int y = 0; y < image.height(); ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      if (p[x] >= colours) p[x] = 0;
    }
  }
}

PngHeader HeaderOf(Decoder& d) {
  return PngHeader{QSize(static_cast<int>(png_get_image_width(d.png, d.info)),
                         static_cast<int>(png_get_image_height(d.png, d.info))),
                   png_get_bit_depth(d.png, d.info) == 16};
}

bool StartDecoder(Decoder& d) {
  // Qt's reader allows the largest window, so that files whose compressed data claims a
  // smaller one than it uses (some encoders write them) are still read.
  png_set_option(d.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
  png_set_read_fn(d.png, &d, &Decoder::ReadBytes);
  return true;
}

// libpng reports errors by jumping back here; the frame holds nothing with a destructor.
bool ReadHeaderInto(Decoder& d) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  StartDecoder(d);
  png_read_info(d.png, d.info);
  d.header = HeaderOf(d);
  return true;
}

bool Decode(Decoder& d, const std::function<bool(const PngHeader&)>& admit) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  StartDecoder(d);
  png_read_info(d.png, d.info);
  d.header = HeaderOf(d);
  if (!admit(d.header)) {
    d.refused = true;
    return false;
  }
  if (!SetUp(d)) {
    d.outOfMemory = true;
    return false;
  }
  d.rows.resize(static_cast<std::size_t>(d.image.height()));
  for (int y = 0; y < d.image.height(); ++y)
    d.rows[static_cast<std::size_t>(y)] = d.image.scanLine(y);
  png_read_image(d.png, d.rows.data());
  ClampPaletteIndices(d.image);
  png_read_end(d.png, d.end);
  return true;
}

QString DamageOf(const Decoder& d) {
  if (d.endedEarly)
    return QStringLiteral("holds damaged image data: the file ends before its image does");
  return QStringLiteral("holds damaged image data: %1").arg(QString::fromLatin1(d.error));
}

}  // namespace

bool StartsAsPng(QIODevice& device) {
  return device.peek(8) == QByteArray::fromRawData(kSignature, 8);
}

std::optional<PngHeader> ReadPngHeader(QIODevice& device) {
  Decoder d(device);
  if (!d.ready() || !ReadHeaderInto(d)) return std::nullopt;
  return d.header;
}

PngImage ReadPng(QIODevice& device, const std::function<bool(const PngHeader&)>& admit) {
  Decoder d(device);
  PngImage result;
  if (!d.ready()) {
    result.outOfMemory = true;
    return result;
  }
  const bool read = Decode(d, admit);
  result.warnings = d.warnings;
  if (d.header.size.isValid()) result.header = d.header;
  if (read) {
    result.image = std::move(d.image);
  } else if (d.refused) {
    result.refused = true;
  } else if (d.outOfMemory) {
    result.outOfMemory = true;
  } else {
    result.damage = DamageOf(d);
  }
  return result;
}

}  // namespace keyfade
