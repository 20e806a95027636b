#pragma once
// Reading and writing image files. Reading takes any format Qt's image plugins read, up to
// the machine's image budget; writing is all or nothing, in the formats of save_format.h,
// with the batch tool's writers (the same bytes for PNG).

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "host/save_format.h"

namespace keyfade {

struct LoadedImage {
  QImage image;   // Format_RGBA8888, EXIF orientation applied; null when the file could not be read
  QString error;  // why, when it could not
  bool precisionReduced = false;  // the file had more than 8 bits a channel
  int frames = 1;                 // the frames or pages it holds; only the first is opened
};

LoadedImage LoadImageFile(const QString& path);

// Writes `image` in `format` (opaque when the format keeps no alpha) through a temporary
// file that replaces `path` only once it is complete. Returns the reason on failure; `path`
// is then untouched. Anything but a regular file at `path` (a folder, a FIFO, a device) is
// refused. PNG is deflated on every core but one and WebP encoded at libwebp's quick effort, both
// exact. `rowsDone` is told as rows are written (PNG, TIFF) or all at the end; it is called
// on the thread that writes. Any thread may call this.
std::optional<QString> SaveImageFile(const QImage& image, const QString& path,
                                     const SaveFormat& format,
                                     const std::function<void(int rows)>& rowsDone = {});
// The same as PNG with the alpha channel.
std::optional<QString> SavePng(const QImage& image, const QString& path);

}  // namespace keyfade
