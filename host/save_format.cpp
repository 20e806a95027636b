/*
 * Ties file name extensions to output formats through one table, which also supplies the file
 * dialog's patterns, so a row added there takes effect in both.
 */
#include "host/save_format.h"

#include <QFileInfo>
#include <QStringList>
#include <array>

namespace keyfade {
namespace {

struct Entry {
  const char* extension;
  SaveFormat format;
};

// PNG, WebP and TIFF are written exact by imageio/; quality is for Qt's JPEG writer.
const std::array<Entry, 8> kFormats{{
    {"png", {"png", QStringLiteral("PNG"), true, -1}},
    {"webp", {"webp", QStringLiteral("WebP"), true, -1}},
    {"tif", {"tiff", QStringLiteral("TIFF"), true, -1}},
    {"tiff", {"tiff", QStringLiteral("TIFF"), true, -1}},
    {"jpg", {"jpeg", QStringLiteral("JPEG"), false, 95}},
    {"jpeg", {"jpeg", QStringLiteral("JPEG"), false, 95}},
    {"jpe", {"jpeg", QStringLiteral("JPEG"), false, 95}},
    {"bmp", {"bmp", QStringLiteral("BMP"), false, -1}},
}};

}  // namespace

std::optional<SaveFormat> SaveFormatFor(const QString& path) {
  // Only the part after the last dot counts: "a.b.PNG" gives png.
  const QString suffix = QFileInfo(path).suffix().toLower();
  for (const Entry& entry : kFormats) {
    if (suffix == QLatin1String(entry.extension)) return entry.format;
  }
  return std::nullopt;
}

QString WithDefaultExtension(const QString& path) {
  // The dot is already there, so "photo." becomes "photo.png" and not "photo..png".
  if (path.endsWith(QLatin1Char('.'))) return path + QStringLiteral("png");
  // An extension the table lacks is kept: "a.xyz" comes back unchanged, and SaveFormatFor then
  // finds no format for it.
  return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".png") : path;
}

QString SaveExtensionPatterns() {
  QStringList patterns;
  for (const Entry& entry : kFormats)
    patterns << QStringLiteral("*.") + QLatin1String(entry.extension);
  return patterns.join(' ');
}

}  // namespace keyfade
