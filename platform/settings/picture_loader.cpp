/*
 * Opens a path as a regular file and decodes it with QImageReader. The descriptor passes through a
 * second type check to the QFile, which closes it from then on; until that hand-over each failing
 * path closes it itself.
 */
#include "platform/settings/picture_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace keyfade {
namespace {

[[noreturn]] void CannotOpen(const QString& path, int error) {
  throw Failure(failure::kFileNotFound,
                QStringLiteral("the picture file \"%1\" cannot be opened: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

[[noreturn]] void NotRegular(const QString& path) {
  throw Failure(failure::kInvalidPicture, QStringLiteral("\"%1\" is not a regular file").arg(path));
}

}  // namespace

QImage LoadPicture(const QString& path) {
  if (path.isEmpty())
    throw Failure(failure::kFileNotFound, QStringLiteral("no picture file was named"));
  const QByteArray name = QFile::encodeName(path);
  // A NUL would end the C string early, and stat and open would act on a shorter name than the one
  // given.
  if (name.contains('\0')) CannotOpen(path, ENOENT);

  // Checked before opening, since opening a device or FIFO can itself block or act, and
  // again on the open descriptor, in case the name was replaced in between.
  struct stat info {};
  if (::stat(name.constData(), &info) != 0) CannotOpen(path, errno);
  if (!S_ISREG(info.st_mode)) NotRegular(path);
  // O_NONBLOCK keeps open from waiting should the name have become a FIFO since the stat; O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) CannotOpen(path, errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    NotRegular(path);
  }

  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    CannotOpen(path, EBADF);
  }
  // Opened by descriptor, the QFile has no name, so the format is found from the contents, not a
  // suffix.
  QImageReader reader(&file);
  const QImage picture = reader.read();
  if (picture.isNull()) {
    throw Failure(failure::kInvalidPicture,
                  QStringLiteral("the file \"%1\" holds no picture that can be read: %2")
                      .arg(path, reader.errorString()));
  }
  return picture;
}

}  // namespace keyfade
