#pragma once
// The per-user settings store that the host keeps its look in: the INI file
// <GenericConfigLocation>/pimbrel/pimbrel.conf (honouring XDG_CONFIG_HOME), group
// "Startup". Read only; every read opens the store anew, so nothing is cached here.

#include <QString>
#include <cstdint>

namespace keyfade {

// The text stored under `key` in the group "Startup", or `defaultValue` as its decimal
// text when the key is absent. A store that exists but cannot be read, or is not a
// valid INI file, is a failure (75); so is a value that holds no text (13).
QString ReadStartupSetting(const QString& key, std::int32_t defaultValue);

}  // namespace keyfade
