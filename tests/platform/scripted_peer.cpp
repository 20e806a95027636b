/*
 * Plays the host on a bus connection of its own, answering calls from a table keyed by member
 * name. Replies, Fails and Ignores each store a callback through On, so the last script set for a
 * member wins, and handleMessage records the call before running it.
 */
#include "tests/platform/scripted_peer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

#include "platform/bus_names.h"

namespace keyfade {

ScriptedPeer::ScriptedPeer(const QString& connectionName, bool ownHostName)
    : name_(connectionName),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
  uniqueName_ = connection_->baseService();
  // The object is registered before the name is claimed, so whoever sees the name can already call
  // it.
  connection_->registerVirtualObject(QString::fromLatin1(kHostObjectPath), this,
                                     QDBusConnection::SingleNode);
  if (ownHostName) connection_->registerService(QString::fromLatin1(kHostServiceName));
}

ScriptedPeer::~ScriptedPeer() { Leave(); }

// Does nothing the second time, so the destructor may follow an explicit call. The own copy must
// go before disconnectFromBus, or the connection would stay open.
void ScriptedPeer::Leave() {
  if (!connection_) return;
  connection_->unregisterObject(QString::fromLatin1(kHostObjectPath));
  connection_.reset();
  QDBusConnection::disconnectFromBus(name_);
}

void ScriptedPeer::Replies(const QString& member, const QVariantList& values) {
  On(member, [values](const QDBusMessage& call, const QDBusConnection& connection) {
    connection.send(call.createReply(values));
  });
}

void ScriptedPeer::Fails(const QString& member, const QString& errorName, const QString& text) {
  On(member, [errorName, text](const QDBusMessage& call, const QDBusConnection& connection) {
    connection.send(call.createErrorReply(errorName, text));
  });
}

void ScriptedPeer::Ignores(const QString& member) {
  // An empty script keeps the caller waiting, whereas no script at all gives UnknownMethod.
  On(member, [](const QDBusMessage&, const QDBusConnection&) {});
}

bool ScriptedPeer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  // Standard D-Bus interfaces are left to Qt and aren't recorded.
  if (message.interface().startsWith(QLatin1String("org.freedesktop.DBus."))) return false;
  calls_.push_back(message);
  const auto answer = answers_.constFind(message.member());
  if (answer == answers_.constEnd()) {
    connection.send(
        message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                 QStringLiteral("no member %1").arg(message.member())));
  } else {
    (*answer)(message, connection);
  }
  return true;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  // Asks once more, so a condition met during the last round still counts.
  return done();
}

}  // namespace keyfade
