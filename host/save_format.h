#pragma once
// The file formats the host writes, told from a file name's extension.

#include <QByteArray>
#include <QString>
#include <optional>

namespace keyfade {

struct SaveFormat {
  QByteArray writer;  // QImageWriter's name of the format
  QString name;       // as a person reads it: "PNG"
  bool keepsAlpha;    // false: the image is written opaque
  int quality;        // QImageWriter's quality; -1 for the writer's default
};

// The format of `path`'s extension (case-insensitive); nothing for an extension the host
// does not write, or none at all.
std::optional<SaveFormat> SaveFormatFor(const QString& path);

// `path` with ".png" added when its name has no extension.
QString WithDefaultExtension(const QString& path);

// The extensions the host writes, for a file dialog's filter: "*.png *.webp ...".
QString SaveExtensionPatterns();

}  // namespace keyfade
