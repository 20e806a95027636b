/*
 * Turns the bus's notice that the watched name was unregistered into a single gone() signal.
 */
#include "platform/dbus/host_watcher.h"

namespace keyfade {

HostWatcher::HostWatcher(const QDBusConnection& connection, const QString& hostName,
                         QObject* parent)
    : QObject(parent),
      watcher_(hostName, connection, QDBusServiceWatcher::WatchForUnregistration),
      hostName_(hostName) {
  connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &HostWatcher::OnUnregistered);
}

void HostWatcher::OnUnregistered(const QString& name) {
  if (gone_ || name != hostName_) return;
  // Set before the signal, so a slot that asks hostGone() already gets true.
  gone_ = true;
  emit gone();
}

}  // namespace keyfade
