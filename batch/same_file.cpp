/*
 * Identifies a file by the device and inode numbers that stat reports for its path.
 */
#include "batch/same_file.h"

#include <sys/stat.h>

#include <QFile>

namespace keyfade::batch {

std::optional<FileIdentity> IdentityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace keyfade::batch
