#pragma once
// The end of the filter when its host leaves the bus. The end waits until no call to the
// host is under way, so that it comes between handlers: the handler that was waiting on
// the host finishes first (its calls fail at once, as the host has gone). Then the panel
// closes without sending anything, one line on standard error says that the host has gone,
// and the event loop ends with status 1.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace keyfade {

class HostDeparture final : public QObject {
  Q_OBJECT

 public:
  // `callsInProgress` tells how many calls to the host are waiting for an answer.
  explicit HostDeparture(std::function<int()> callsInProgress, QObject* parent = nullptr);

  // From now on a departure closes `panel`; a departure seen earlier acts at once.
  void Arm(QWidget* panel);
  // The host has left the bus.
  void HostGone();
  // Whether the filter has ended because its host left.
  bool ended() const { return ended_; }

 private:
  void EndWhenIdle();

  std::function<int()> callsInProgress_;
  QPointer<QWidget> panel_;
  QTimer retry_;
  bool armed_ = false;
  bool gone_ = false;
  bool ended_ = false;
};

}  // namespace keyfade
