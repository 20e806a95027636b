#include "imageio/output_format.h"

#include <QFileInfo>
#include <QImageWriter>

namespace keyfade {

QByteArray FormatOfPath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.isEmpty()) return QByteArrayLiteral("png");
  QByteArray format = suffix.toUtf8();
  if (format == "tif") format = "tiff";
  // PNG, WebP and TIFF are written by their own libraries, whichever plug-ins Qt has.
  if (format == "png" || format == "webp" || format == "tiff") return format;
  return QImageWriter::supportedImageFormats().contains(format) ? format : QByteArray();
}

bool FormatHoldsAlpha(const QByteArray& format) {
  return format == "png" || format == "webp" || format == "tiff";
}

}  // namespace keyfade
