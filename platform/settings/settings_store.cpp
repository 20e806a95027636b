#include "platform/settings/settings_store.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "platform/failure.h"

namespace keyfade {
namespace {

// QSettings reads whatever the path names: a FIFO would block the opening until some
// writer came, a device might never end. Only a regular file (or none) is read.
std::unique_ptr<QSettings> OpenRegularFile(const QString& path) {
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
    throw Failure(failure::kFileAccess,
                  QStringLiteral("the settings file \"%1\" is not a regular file").arg(path));
  }
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

StartupSettings::StartupSettings()
    : path_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/pimbrel/pimbrel.conf")),
      store_(OpenRegularFile(path_)) {
  switch (store_->status()) {
    case QSettings::NoError:
      break;
    case QSettings::AccessError:
      throw Failure(failure::kFileAccess,
                    QStringLiteral("the settings file \"%1\" cannot be read").arg(path_));
    case QSettings::FormatError:
      throw Failure(
          failure::kFileAccess,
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
