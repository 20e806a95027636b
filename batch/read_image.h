#pragma once
// Reading an input image into the working format, non-premultiplied 8-bit RGBA, so that
// the colour under an alpha of 0 survives.

#include <QImage>
#include <QString>

namespace keyfade::batch {

// Throws Failure: kFileNotFound when there is no such file, kFileAccess when it cannot be
// opened or is not a regular file (a FIFO or device is never opened, since that could
// block), kInvalidPicture when it holds no image the readers know or its data is damaged
// (a truncated JPEG, say), kOutOfMemory when the image is larger than the reader's
// allocation limit (checked from its header, at 4 bytes a pixel) or cannot be allocated.
QImage ReadRgbaImage(const QString& path);

}  // namespace keyfade::batch
