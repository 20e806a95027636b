#pragma once
// The one filter panel the host holds. It is called only asynchronously, each call bounded
// by a timeout, and dropped when its owner leaves the bus.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QObject>
#include <functional>
#include <memory>

#include "platform/bus_names.h"
#include "platform/object_ref.h"

namespace keyfade {

class HeldPanel : public QObject {
  Q_OBJECT
 public:
  inline static const QString kInterface = QString::fromLatin1(kPanelInterface);

  // `callTimeoutMs` bounds PrefsCallback; Show() gets twice as long.
  HeldPanel(QDBusConnection bus, int callTimeoutMs, QObject* parent = nullptr);

  // A panel is held, or being handed over.
  bool busy() const { return state_ != State::None; }
  bool held() const { return state_ == State::Held; }
  const ObjectRef& ref() const { return ref_; }

  // Calls the panel's Show(); `done` gets no error once it returned, and the panel is then
  // held. On an error, or the timeout, nothing is held. Call only when not busy().
  void HandOver(const ObjectRef& ref, std::function<void(const QDBusError&)> done);
  // Calls PrefsCallback on the held panel with its own reference; a failure goes to stderr.
  void ReapplyLook();

 signals:
  void busyChanged(bool busy);

 private:
  enum class State { None, HandingOver, Held };
  void Drop();

  QDBusConnection bus_;
  int callTimeoutMs_;
  State state_ = State::None;
  ObjectRef ref_;
  quint64 handOvers_ = 0;  // tells a late answer of a dropped panel's Show() from the current one
  std::unique_ptr<QDBusServiceWatcher> ownerWatcher_;
};

}  // namespace keyfade
