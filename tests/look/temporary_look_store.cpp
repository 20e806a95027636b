#include "tests/look/temporary_look_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <stdexcept>

namespace keyfade {

TemporaryLookStore::TemporaryLookStore() {
  if (!home_.isValid()) throw std::runtime_error("no temporary directory");
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path()).constData(), 1);
}

TemporaryLookStore::~TemporaryLookStore() { ::unsetenv("XDG_CONFIG_HOME"); }

QString TemporaryLookStore::filePath() const {
  return home_.filePath(QStringLiteral("pimbrel/pimbrel.conf"));
}

void TemporaryLookStore::Write(const QByteArray& contents) {
  QDir(home_.path()).mkpath(QStringLiteral("pimbrel"));
  QFile file(filePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(contents) != contents.size()) {
    throw std::runtime_error("cannot write the look store");
  }
  // QSettings keeps a parsed copy of a file it has read and trusts it while the file's
  // size and modification time (to the millisecond) are unchanged. Two writes of a test
  // can fall within one millisecond; each write here is dated a second apart, as a
  // rewrite by the host would be.
  static qint64 writes = 0;
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 + ++writes);
  if (!file.flush() || !file.setFileTime(stamp, QFileDevice::FileModificationTime)) {
    throw std::runtime_error("cannot date the look store");
  }
}

}  // namespace keyfade
