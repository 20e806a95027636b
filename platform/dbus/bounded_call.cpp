#include "platform/dbus/bounded_call.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <limits>

namespace keyfade {
namespace {

// While any call waits, a window closed by the user (the window manager's close button,
// Alt+F4) is held back and closed once the outermost wait has ended: a handler waiting on
// the host must not see its window unload under it. Closing from code goes through.
class CloseHold final : public QObject {
 public:
  static void Enter() {
    if (depth_++ == 0 && QCoreApplication::instance()) {
      instance_ = new CloseHold;
      QCoreApplication::instance()->installEventFilter(instance_);
    }
  }
  static void Leave() {
    if (--depth_ > 0 || instance_ == nullptr) return;
    const QList<QPointer<QObject>> held = std::move(instance_->held_);
    delete instance_;  // removes the filter
    instance_ = nullptr;
    for (const QPointer<QObject>& window : held) {
      if (window) QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close || !event->spontaneous()) return false;
    event->ignore();
    if (!held_.contains(watched)) held_.append(watched);
    return true;
  }

 private:
  QList<QPointer<QObject>> held_;
  static inline int depth_ = 0;
  static inline CloseHold* instance_ = nullptr;
};

struct HoldingCloses {
  HoldingCloses() { CloseHold::Enter(); }
  ~HoldingCloses() { CloseHold::Leave(); }
  HoldingCloses(const HoldingCloses&) = delete;
  HoldingCloses& operator=(const HoldingCloses&) = delete;
};

QDBusMessage Ended(const QDBusMessage& message, const QString& why) {
  return message.createErrorReply(
      QDBusError::Disconnected, QStringLiteral("%1 got no answer: %2").arg(message.member(), why));
}

QDBusMessage Wait(const QDBusConnection& connection, const QDBusMessage& message, int timeoutMs,
                  QList<QEventLoop*>* loops, const bool* abandoned) {
  // libdbus keeps a timeout of its own, set later than ours: ours is the one that counts.
  const int busTimeoutMs = timeoutMs > std::numeric_limits<int>::max() / 2
                               ? std::numeric_limits<int>::max()
                               : 2 * timeoutMs;
  QDBusPendingCallWatcher watcher(connection.asyncCall(message, busTimeoutMs));
  bool timedOut = false;
  if (!watcher.isFinished()) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
    deadline.start(timeoutMs);
    HoldingCloses holding;
    if (loops) loops->append(&loop);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (loops) loops->removeOne(&loop);
  }
  // An answer that came in the same turn as the deadline still counts.
  if (watcher.isFinished()) return watcher.reply();
  if (timedOut) {
    return message.createErrorReply(
        QDBusError::NoReply,
        QStringLiteral("%1 got no answer within %2 ms").arg(message.member()).arg(timeoutMs));
  }
  if (abandoned && *abandoned)
    return Ended(message, QStringLiteral("its receiver has left the bus"));
  return Ended(message, QStringLiteral("the program is ending"));
}

}  // namespace

QDBusMessage BoundedCalls::Call(const QDBusConnection& connection, const QDBusMessage& message,
                                int timeoutMs) {
  if (abandoned_) return Ended(message, QStringLiteral("its receiver has left the bus"));
  return Wait(connection, message, timeoutMs, &loops_, &abandoned_);
}

void BoundedCalls::Abandon() {
  abandoned_ = true;
  // An outer loop returns only after the inner ones have; end them all.
  for (qsizetype i = loops_.size() - 1; i >= 0; --i) loops_[i]->quit();
}

QDBusMessage CallWithin(const QDBusConnection& connection, const QDBusMessage& message,
                        int timeoutMs) {
  return Wait(connection, message, timeoutMs, nullptr, nullptr);
}

}  // namespace keyfade
