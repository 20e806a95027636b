#pragma once
// Writing an output image without ever leaving a partial file behind.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace keyfade::batch {

// Writes `image` in `format` to a temporary file beside `path` and renames it over `path`
// once it is complete. Throws Failure (kFileAccess) when the file cannot be created or
// written; then no new file is left and a file that was at `path` is untouched.
void WriteImageAtomically(const QImage& image, const QString& path, const QByteArray& format);

}  // namespace keyfade::batch
