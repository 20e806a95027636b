#include "batch/output_format.h"

#include <QFileInfo>
#include <QImageWriter>

namespace keyfade::batch {

QByteArray FormatOfPath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.isEmpty()) return QByteArrayLiteral("png");
  const QByteArray format = suffix.toUtf8();
  return QImageWriter::supportedImageFormats().contains(format) ? format : QByteArray();
}

bool FormatHoldsAlpha(const QByteArray& format) { return format == "png"; }

}  // namespace keyfade::batch
