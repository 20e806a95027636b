#pragma once
// The pixels of a TIFF or WebP file as they are stored, read by libtiff and libwebp
// themselves: Qt's TIFF reader premultiplies the colour, and its plug-ins may be missing.

#include <QImage>
#include <QString>

namespace keyfade::batch::testing {

// An 8-bit RGBA (or one-sample grey) TIFF as Format_RGBA8888 (Format_Grayscale8); null
// when it is none.
QImage ReadTiffAsStored(const QString& path);

// A WebP as Format_RGBA8888; null when it is none.
QImage ReadWebpAsStored(const QString& path);

}  // namespace keyfade::batch::testing
