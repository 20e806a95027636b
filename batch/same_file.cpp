#include "batch/same_file.h"

#include <QFile>
#include <sys/stat.h>

namespace keyfade::batch {

bool IsSameFile(const QString& first, const QString& second) {
  struct stat a {};
  struct stat b {};
  if (::stat(QFile::encodeName(first).constData(), &a) != 0) return false;
  if (::stat(QFile::encodeName(second).constData(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace keyfade::batch
