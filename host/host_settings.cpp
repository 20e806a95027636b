#include "host/host_settings.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace keyfade {

QString SettingsFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/pimbrel/pimbrel.conf");
}

QString WallpaperFilename(const QString& commandLine) {
  if (!commandLine.isNull()) return commandLine;
  // QSettings reads whatever the path names; a FIFO there would block the host for good.
  struct stat info {};
  const QString path = SettingsFilePath();
  if (stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)) return {};
  QSettings settings(path, QSettings::IniFormat);
  const QVariant value = settings.value(QStringLiteral("Startup/Wallpaper"));
  // An unquoted value with commas reads back as a list; it is still one path.
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

}  // namespace keyfade

namespace keyfade {
namespace {

QString PreferencesPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/pimbrel/pimbrel-host.conf");
}

// Only a regular file (or none) is read: a FIFO at the path would block the host for good.
bool PreferencesReadable() {
  struct stat info {};
  const QString path = PreferencesPath();
  return stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode);
}

}  // namespace

bool OutlineShownPreference() {
  if (!PreferencesReadable()) return true;
  return QSettings(PreferencesPath(), QSettings::IniFormat)
      .value(QStringLiteral("View/ShowOutline"), true)
      .toBool();
}

void SetOutlineShownPreference(bool shown) {
  if (!PreferencesReadable()) return;
  QSettings(PreferencesPath(), QSettings::IniFormat)
      .setValue(QStringLiteral("View/ShowOutline"), shown);
}

QStringList RecentFilesPreference() {
  if (!PreferencesReadable()) return {};
  QStringList files = QSettings(PreferencesPath(), QSettings::IniFormat)
                          .value(QStringLiteral("File/Recent"))
                          .toStringList();
  files.removeAll(QString());
  return files.mid(0, kRecentFiles);
}

void SetRecentFilesPreference(const QStringList& files) {
  if (!PreferencesReadable()) return;
  QSettings(PreferencesPath(), QSettings::IniFormat)
      .setValue(QStringLiteral("File/Recent"), files.mid(0, kRecentFiles));
}

}  // namespace keyfade
