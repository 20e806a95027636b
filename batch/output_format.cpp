/*
 * Maps an output path's extension to an image writer's format name, and tells which formats can
 * carry alpha.
 */
#include "batch/output_format.h"

#include <QFileInfo>
#include <QImageWriter>

namespace keyfade::batch {

QByteArray FormatOfPath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.isEmpty()) return QByteArrayLiteral("png");
  QByteArray format = suffix.toUtf8();
  // One spelling for both: scan.TIF and scan.tiff give "tiff".
  if (format == "tif") format = "tiff";
  return QImageWriter::supportedImageFormats().contains(format) ? format : QByteArray();
}

bool FormatHoldsAlpha(const QByteArray& format) {
  return format == "png" || format == "webp" || format == "tiff";
}

}  // namespace keyfade::batch
