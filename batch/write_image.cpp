#include "batch/write_image.h"

#include <QImageWriter>
#include <QSaveFile>

#include <QFile>
#include <sys/stat.h>

#include "platform/failure.h"

namespace keyfade::batch {
namespace {

void RefuseUnlessRegularOrMissing(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return;  // a new file
  // A directory is left to the save file, which refuses it with its own message.
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return;
  throw Failure(failure::kFileAccess,
                QStringLiteral("\"%1\" is not a regular file; it is not replaced").arg(path));
}

}  // namespace

void WriteImageAtomically(const QImage& image, const QString& path, const QByteArray& format) {
  RefuseUnlessRegularOrMissing(path);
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
