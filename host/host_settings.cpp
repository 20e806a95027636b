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
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

}  // namespace keyfade
