#include "host/settings_watcher.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

namespace keyfade {

SettingsWatcher::SettingsWatcher(QString filePath, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath)) {
  const QString folder = QFileInfo(filePath_).absolutePath();
  QDir().mkpath(folder);
  watcher_.addPath(folder);
  if (QFileInfo::exists(filePath_)) watcher_.addPath(filePath_);
  last_ = IdentityOf(filePath_);
  settle_.setSingleShot(true);
  settle_.setInterval(50);
  connect(&settle_, &QTimer::timeout, this, &SettingsWatcher::Check);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SettingsWatcher::ScheduleCheck);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SettingsWatcher::ScheduleCheck);
}

SettingsWatcher::Identity SettingsWatcher::IdentityOf(const QString& path) {
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return {true,
          static_cast<quint64>(info.st_dev),
          static_cast<quint64>(info.st_ino),
          static_cast<qint64>(info.st_size),
          static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          static_cast<qint64>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

void SettingsWatcher::ScheduleCheck() { settle_.start(); }

void SettingsWatcher::Check() {
  const Identity now = IdentityOf(filePath_);
  // A file replaced by a rename is a new inode; the watch on the file still follows the old.
  if (now.inode != last_.inode || now.device != last_.device ||
      !watcher_.files().contains(filePath_)) {
    watcher_.removePath(filePath_);
    if (now.exists) watcher_.addPath(filePath_);
  }
  if (now == last_) return;  // another file in the folder, or a lock file of a writer
  last_ = now;
  emit changed();
}

}  // namespace keyfade
