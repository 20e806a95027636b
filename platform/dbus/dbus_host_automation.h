#pragma once
// The host's automation object on the session bus: well-known name Pimbrel.Pimbrel_Class,
// path /Pimbrel_Class, interface Pimbrel.Pimbrel_Class. The name's owner is asked for once,
// at attach; every call then goes by member name to that unique name, so a host that
// restarts under the same well-known name is never written to by mistake.
//
// Calls wait in a local event loop (platform/dbus/bounded_call.h): incoming calls (the
// host's Show() on the panel during Pim_SendFormObject, PrefsCallback) and paints are
// served while a call waits; user input and window closing are held back until it returns.
// Every call ends by a deadline of the filter's own: the base timeout, and three times it
// for Pim_SendFormObject; or at once when the host has left the bus (HostGone).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <memory>

#include "platform/bus_names.h"
#include "platform/dbus/bounded_call.h"
#include "platform/host_automation.h"

namespace keyfade {

class DBusHostAutomation final : public HostAutomation {
 public:
  // Connects to the session bus and attaches to the host that owns Pimbrel.Pimbrel_Class.
  // Failures: 1001 when there is no session bus or it cannot pass file descriptors, 429
  // when nobody owns the host's name, or the failure of the name look-up itself.
  static std::unique_ptr<DBusHostAutomation> Attach();
  // The same on a given connection (tests use private connections).
  static std::unique_ptr<DBusHostAutomation> Attach(const QDBusConnection& connection);

  // The host's unique name, resolved at attach.
  const QString& hostName() const { return hostName_; }
  const QDBusConnection& connection() const { return connection_; }
  // How many calls are waiting for their answer right now (a call can wait inside
  // another's wait when an incoming call makes one).
  int callsInProgress() const { return calls_.inProgress(); }
  // The host has left the bus: every call under way ends now and every later one fails at
  // once, with 1003.
  void HostGone() { calls_.Abandon(); }

  std::int32_t ReadNumber(const QString& member) override;
  QString ReadText(const QString& member) override;
  ChannelPlane FetchPlane(const QString& member, std::uint32_t columns,
                          std::uint32_t rows) override;
  void SendPlane(const QString& member, const ChannelPlane& plane) override;
  void Invoke(const QString& member) override;
  ObjectRef SendFormObject(const ObjectRef& panel, std::int16_t mode) override;

 private:
  DBusHostAutomation(QDBusConnection connection, QString hostName, int timeoutMs);
  // One call by member name; returns the reply when it has the signature `replySignature`,
  // throws Failure otherwise.
  QDBusMessage Call(const QString& member, const QVariantList& arguments,
                    const QString& replySignature, int timeoutMs);

  QDBusConnection connection_;
  QString hostName_;
  int timeoutMs_;
  BoundedCalls calls_;
};

}  // namespace keyfade
