#include "batch/write_image.h"

#include <QImageWriter>
#include <QSaveFile>

#include "platform/failure.h"

namespace keyfade::batch {

void WriteImageAtomically(const QImage& image, const QString& path, const QByteArray& format) {
  QSaveFile file(path);
  // Never fall back to writing the file in place, which could leave half an image.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    throw Failure(failure::kFileAccess,
                  QStringLiteral("\"%1\" cannot be written: %2").arg(path, file.errorString()));
  }
  QImageWriter writer(&file, format);
  if (!writer.write(image)) {
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    file.cancelWriting();
    throw Failure(failure::kFileAccess,
                  QStringLiteral("\"%1\" cannot be written: %2").arg(path, reason));
  }
  if (!file.commit()) {
    throw Failure(failure::kFileAccess,
                  QStringLiteral("\"%1\" cannot be written: %2").arg(path, file.errorString()));
  }
}

}  // namespace keyfade::batch
