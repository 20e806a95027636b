#include "platform/settings/settings_store.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "platform/failure.h"

namespace keyfade {

StartupSettings::StartupSettings()
    : path_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/pimbrel/pimbrel.conf")),
      store_(std::make_unique<QSettings>(path_, QSettings::IniFormat)) {
  switch (store_->status()) {
    case QSettings::NoError:
      break;
    case QSettings::AccessError:
      throw Failure(failure::kFileAccess,
                    QStringLiteral("the settings file \"%1\" cannot be read").arg(path_));
    case QSettings::FormatError:
      throw Failure(failure::kFileAccess,
                    QStringLiteral("the settings file \"%1\" is not a valid settings file").arg(path_));
  }
  store_->beginGroup(QStringLiteral("Startup"));
}

StartupSettings::~StartupSettings() = default;

QString StartupSettings::ReadText(const QString& key, std::int32_t defaultValue) {
  const QVariant value = store_->value(key);
  if (!value.isValid()) return QString::number(defaultValue);
  // The INI format reads "1, 2" as a list of texts; give it back as it was written, so
  // that the conversion names the whole value.
  if (value.metaType().id() == QMetaType::QStringList) return value.toStringList().join(u',');
  if (!value.canConvert<QString>()) {
    throw Failure(failure::kTypeMismatch,
                  QStringLiteral("the setting \"%1\" in \"%2\" holds no text").arg(key, path_));
  }
  return value.toString();
}

}  // namespace keyfade
