#pragma once
// Tells when the host's unique name loses its owner: the host has left the bus (it quit,
// crashed or was killed). A unique name is never given out again, so this happens once.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

namespace keyfade {

class HostWatcher final : public QObject {
  Q_OBJECT

 public:
  HostWatcher(const QDBusConnection& connection, const QString& hostName,
              QObject* parent = nullptr);

  bool hostGone() const { return gone_; }

 signals:
  // Emitted once, from the event loop, when the host's name loses its owner.
  void gone();

 private:
  void OnUnregistered(const QString& name);

  QDBusServiceWatcher watcher_;
  QString hostName_;
  bool gone_ = false;
};

}  // namespace keyfade
