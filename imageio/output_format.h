#pragma once
// The image format an output is written in, from its file name.

#include <QByteArray>
#include <QString>

namespace keyfade {

// The writer's format for the path's extension, lower-cased ("png" when there is none,
// "tiff" for .tif), or an empty array when no image writer knows the extension.
QByteArray FormatOfPath(const QString& path);

// Whether the format keeps an 8-bit alpha exactly: PNG, lossless WebP and TIFF. JPEG, BMP
// and the PNM family drop alpha, XPM keeps one bit of it, and ICO changes the colour under
// transparent pixels.
bool FormatHoldsAlpha(const QByteArray& format);

}  // namespace keyfade
