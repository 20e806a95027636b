#pragma once
// Writing an output image without ever leaving a partial file behind.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace keyfade::batch {

// Writes `image` in `format` to a temporary file beside `path` and renames it over `path`
// once it is complete. Throws Failure (kFileAccess) when the file cannot be created or
// written, or when `path` (after links) names something other than a regular file, such
// as a device or a FIFO, which the rename would replace; then no new file is left and
// whatever was at `path` is untouched.
void WriteImageAtomically(const QImage& image, const QString& path, const QByteArray& format);

}  // namespace keyfade::batch
