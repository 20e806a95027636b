#pragma once
// Reading a PNG file through libpng with handlers of our own, so that what libpng reports
// becomes our words instead of lines it would print itself. The image comes back in the
// format Qt's PNG reader gives for the same file, or as RGBA8888 directly where that gives
// the same bytes (8-bit colour, most 16-bit files), so that RGBA8888 bytes always agree.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QIODevice;

namespace keyfade {

// Whether the device's next bytes are a PNG signature; nothing is consumed.
bool StartsAsPng(QIODevice& device);

struct PngHeader {
  QSize size;
  bool above8Bits = false;  // 16 bits a channel
};

struct PngImage {
  QImage image;                     // null when the file could not be read
  std::optional<PngHeader> header;  // once the header was read
  bool refused = false;             // `admit` turned the header down; nothing was decoded
  bool outOfMemory = false;         // the image's memory could not be had
  QString damage;                   // why the file could not be read, in plain words
  QStringList warnings;             // what libpng passed over, as it put it, in the order it came
};

// Reads the header only.
std::optional<PngHeader> ReadPngHeader(QIODevice& device);

// Reads the whole file; `admit` sees the header before any pixel memory is taken.
PngImage ReadPng(QIODevice& device, const std::function<bool(const PngHeader&)>& admit);

}  // namespace keyfade
