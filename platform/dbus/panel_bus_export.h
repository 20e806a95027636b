#pragma once
// The panel on the bus: object /Keyfade_Panel, interface Pimbrel.Keyfade_Panel, the members
// of the interface description. Only the connection that owned Pimbrel.Pimbrel_Class when
// the filter attached, and the filter itself, may call it; anyone else gets
// org.freedesktop.DBus.Error.AccessDenied and changes nothing (Introspectable and Peer
// answer anyone). A Failure thrown by an operation goes back as Pimbrel.Error.Failed
// "<number>: <description>".

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

#include "platform/bus_names.h"
#include "platform/dbus/window_registry.h"
#include "platform/object_ref.h"
#include "platform/panel_operations.h"

namespace keyfade {

class PanelBusExport final : public QDBusVirtualObject {
  Q_OBJECT

 public:
  // `operations` and `panel` are the one panel, seen as its operations and as the window
  // that the panel's own reference resolves to. `hostName` is the host's unique name.
  PanelBusExport(const QDBusConnection& connection, QString hostName, PanelOperations& operations,
                 QObject* panel);
  ~PanelBusExport() override;

  // Registers the panel at /Keyfade_Panel and returns its reference. Throws Failure (1001)
  // when the path cannot be registered.
  ObjectRef Export();

  // The windows that PrefsCallback and Draw_Pattern may be given.
  WindowRegistry& windows() { return windows_; }

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  bool MayCall(const QDBusMessage& message) const;
  // Runs the member; throws Failure for a failure of the operation or of its argument.
  void Dispatch(const QDBusMessage& message);

  QDBusConnection connection_;
  QString hostName_;
  PanelOperations& operations_;
  QObject* panel_;
  WindowRegistry windows_;
  bool exported_ = false;
};

}  // namespace keyfade
