#pragma once
// Tells when the settings file changes: written in place, replaced by a rename, created or
// removed. It watches the file's folder as well as the file, because a rename onto the
// file replaces the inode that a watch on the file alone would follow.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace keyfade {

class SettingsWatcher : public QObject {
  Q_OBJECT
 public:
  // Creates the folder if it is missing, so that there is something to watch.
  explicit SettingsWatcher(QString filePath, QObject* parent = nullptr);

 signals:
  void changed();

 private:
  struct Identity {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0, modifiedNs = 0, changedNs = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  static Identity IdentityOf(const QString& path);
  void ScheduleCheck();
  void Check();

  QString filePath_;
  QFileSystemWatcher watcher_;
  QTimer settle_;  // writers touch the folder several times per save; check once after
  Identity last_;
};

}  // namespace keyfade
