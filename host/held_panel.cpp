/*
 * Takes one panel from None through HandingOver to Held; Drop brings it back to None when Show()
 * fails or the owner leaves the bus. Answers arrive later through the event loop, so one may
 * belong to a panel already dropped, and the hand-over number and state_ together sort that out.
 * busyChanged marks the start of a hand-over and the drop, not the step to Held.
 */
#include "host/held_panel.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTextStream>

#include "platform/dbus/dbus_types.h"

namespace keyfade {

HeldPanel::HeldPanel(QDBusConnection bus, int callTimeoutMs, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), callTimeoutMs_(callTimeoutMs) {}

void HeldPanel::HandOver(const ObjectRef& ref, std::function<void(const QDBusError&)> done) {
  ref_ = ref;
  state_ = State::HandingOver;
  // This call's own number, captured by the answer's handler. If hand-over 1 is dropped, the
  // counter goes to 2 and the next hand-over gets 3, so a late answer to 1 no longer matches.
  const quint64 HandOver = ++handOvers_;
  // Watch before calling, so that an owner leaving at any moment after this is seen.
  if (ownerWatcher_) ownerWatcher_.release()->deleteLater();
  ownerWatcher_ = std::make_unique<QDBusServiceWatcher>(
      ref.busName, bus_, QDBusServiceWatcher::WatchForUnregistration);
  connect(ownerWatcher_.get(), &QDBusServiceWatcher::serviceUnregistered, this, &HeldPanel::Drop);
  emit busyChanged(true);

  const QDBusMessage show =
      QDBusMessage::createMethodCall(ref.busName, ref.path, kInterface, QStringLiteral("Show"));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(show, 2 * callTimeoutMs_), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, HandOver, done = std::move(done)] {
            watcher->deleteLater();
            const bool current = HandOver == handOvers_ && state_ == State::HandingOver;
            QDBusError error = watcher->isError() ? watcher->error() : QDBusError();
            // Show() may succeed after the panel was dropped; `done` must still hear an error,
            // because nothing is held.
            if (!current && !error.isValid()) {
              error = QDBusError(QDBusError::Disconnected,
                                 QStringLiteral("the panel's owner left the bus"));
            }
            // A stale answer leaves the state alone, since it may already describe a newer panel.
            // The state is settled before `done` runs, so the callback sees the outcome in held()
            // and busy().
            if (current) {
              if (error.isValid())
                Drop();
              else
                state_ = State::Held;
            }
            done(error);
          });
}

void HeldPanel::ReapplyLook() {
  if (!held()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(ref_.busName, ref_.path, kInterface,
                                                     QStringLiteral("PrefsCallback"));
  call << QVariant::fromValue(ref_);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs_), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher] {
    watcher->deleteLater();
    if (watcher->isError()) {
      QTextStream(stderr) << "pimbrel-host: the panel's PrefsCallback failed: "
                          << watcher->error().name() << ": " << watcher->error().message()
                          << Qt::endl;
    }
  });
}

void HeldPanel::Drop() {
  // Makes a second Drop do nothing, so busyChanged(false) goes out once per hand-over.
  if (state_ == State::None) return;
  state_ = State::None;
  ref_ = ObjectRef();
  ++handOvers_;
  // drop() may run inside the watcher's own signal.
  if (ownerWatcher_) ownerWatcher_.release()->deleteLater();
  emit busyChanged(false);
}

}  // namespace keyfade
