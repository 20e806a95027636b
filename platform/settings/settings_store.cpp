#include "platform/settings/settings_store.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "platform/failure.h"

namespace keyfade {
namespace {

QString StorePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/pimbrel/pimbrel.conf");
}

}  // namespace

QString ReadStartupSetting(const QString& key, std::int32_t defaultValue) {
  const QString path = StorePath();
  QSettings store(path, QSettings::IniFormat);
  store.beginGroup(QStringLiteral("Startup"));
  const QVariant value = store.value(key);
  switch (store.status()) {
    case QSettings::NoError:
      break;
    case QSettings::AccessError:
      throw Failure(failure::kFileAccess,
                    QStringLiteral("the settings file \"%1\" cannot be read").arg(path));
    case QSettings::FormatError:
      throw Failure(failure::kFileAccess,
                    QStringLiteral("the settings file \"%1\" is not a valid settings file").arg(path));
  }
  if (!value.isValid()) return QString::number(defaultValue);
  // The INI format reads "1, 2" as a list of texts; give it back as it was written, so
  // that the conversion names the whole value.
  if (value.metaType().id() == QMetaType::QStringList) return value.toStringList().join(u',');
  if (!value.canConvert<QString>()) {
    throw Failure(failure::kTypeMismatch,
                  QStringLiteral("the setting \"%1\" in \"%2\" holds no text").arg(key, path));
  }
  return value.toString();
}

}  // namespace keyfade
