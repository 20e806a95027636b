#pragma once
// The per-user settings store that the host shares with the filter:
// <GenericConfigLocation>/pimbrel/pimbrel.conf in INI format, group "Startup".

#include <QString>

namespace keyfade {

QString SettingsFilePath();

// The wallpaper picture's path: `commandLine` when given (not null), else the key
// "Wallpaper" of group "Startup", else empty (also when the store is not a regular file).
// The store is read anew on every call.
QString WallpaperFilename(const QString& commandLine);

}  // namespace keyfade
