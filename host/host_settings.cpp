#include "host/host_settings.h"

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
  QSettings settings(SettingsFilePath(), QSettings::IniFormat);
  const QVariant value = settings.value(QStringLiteral("Startup/Wallpaper"));
  // An unquoted value with commas reads back as a list; it is still one path.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

}  // namespace keyfade
