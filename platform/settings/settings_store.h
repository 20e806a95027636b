#pragma once
// The per-user settings store that the host keeps its look in: the INI file
// <GenericConfigLocation>/pimbrel/pimbrel.conf (honouring XDG_CONFIG_HOME), group
// "Startup". Read only. Each store opens the file anew, so that one reading of the look
// sees the file as it is at that moment, and no reading sees an older one.

#include <QString>
#include <cstdint>
#include <memory>

class QSettings;

namespace keyfade {

class StartupSettings {
 public:
  // A file that exists but cannot be read, or is not a valid INI file, is a failure (75).
  StartupSettings();
  ~StartupSettings();
  StartupSettings(const StartupSettings&) = delete;
  StartupSettings& operator=(const StartupSettings&) = delete;

  // The text stored under `key`, or `defaultValue` as its decimal text when the key is
  // absent. A value that holds no text is a failure (13).
  QString ReadText(const QString& key, std::int32_t defaultValue);

 private:
  QString path_;
  std::unique_ptr<QSettings> store_;
};

}  // namespace keyfade
