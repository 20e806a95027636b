#pragma once
// One outgoing call over the bus that waits for its answer in a local event loop, so that
// incoming calls and paints are served meanwhile, while user input and window closing are
// held back until the last such wait has ended. The wait always ends: on the answer, at a
// deadline of our own (libdbus's own timeout can be lost together with the answer's
// wake-up), or when the waits are abandoned because the peer has gone.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>

class QEventLoop;

namespace keyfade {

class BoundedCalls {
 public:
  BoundedCalls() = default;
  BoundedCalls(const BoundedCalls&) = delete;
  BoundedCalls& operator=(const BoundedCalls&) = delete;

  // Sends `message` and returns its answer: the reply, the peer's error, or an error
  // reply of our own: org.freedesktop.DBus.Error.NoReply when nothing came within
  // `timeoutMs`, org.freedesktop.DBus.Error.Disconnected when the waits were abandoned
  // (before or during this one) or the thread's event loops were told to end.
  QDBusMessage Call(const QDBusConnection& connection, const QDBusMessage& message, int timeoutMs);

  // Ends every wait under way at once, innermost first, and makes every later call fail
  // without being sent.
  void Abandon();
  bool abandoned() const { return abandoned_; }

  // How many calls are waiting for their answer right now (a call can wait inside
  // another's wait when an incoming call makes one).
  int inProgress() const { return static_cast<int>(loops_.size()); }

 private:
  QList<QEventLoop*> loops_;
  bool abandoned_ = false;
};

// The same, for a one-off call that nothing abandons.
QDBusMessage CallWithin(const QDBusConnection& connection, const QDBusMessage& message,
                        int timeoutMs);

}  // namespace keyfade
