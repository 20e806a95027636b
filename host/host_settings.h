#pragma once
// The per-user settings store that the host shares with the filter:
// <GenericConfigLocation>/pimbrel/pimbrel.conf in INI format, group "Startup".

#include <QString>
#include <QStringList>

namespace keyfade {

QString SettingsFilePath();

// The wallpaper picture's path: `commandLine` when given (not null), else the key
// "Wallpaper" of group "Startup", else empty (also when the store is not a regular file).
// The store is read anew on every call.
QString WallpaperFilename(const QString& commandLine);

}  // namespace keyfade

namespace keyfade {

// The host's own preferences, apart from the store it shares with the filter:
// <GenericConfigLocation>/pimbrel/pimbrel-host.conf.
bool OutlineShownPreference();  // true when never set
void SetOutlineShownPreference(bool shown);
// The files opened last, newest first, at most kRecentFiles.
inline constexpr int kRecentFiles = 10;
QStringList RecentFilesPreference();
void SetRecentFilesPreference(const QStringList& files);

}  // namespace keyfade
