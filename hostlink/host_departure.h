#pragma once
// The end of the filter when its host leaves the bus. The calls waiting on the host are
// abandoned at once (they fail with 1003), and the end waits until none is under way, so
// that it comes between handlers: the handler that was waiting on the host finishes first.
// Then the panel closes without sending anything, one line on standard error says that the
// host has gone, and the event loop ends with status 1.
//
// Whatever else holds the filter (a dialog, a handler that does not return), the end
// comes at the latest kLatestEndMs after the departure, armed or not: every event loop of
// the thread is told to end then.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace keyfade {

class HostDeparture final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLatestEndMs = 1500;

  // `callsInProgress` tells how many calls to the host are waiting for an answer;
  // `abandonCalls` (may be empty) ends them and fails later ones.
  explicit HostDeparture(std::function<int()> callsInProgress,
                         std::function<void()> abandonCalls = {}, QObject* parent = nullptr);

  // From now on a departure closes `panel`; a departure seen earlier acts at once.
  void Arm(QWidget* panel);
  // The host has left the bus.
  void HostGone();
  // Whether the filter has ended because its host left. The program's own event loop must
  // not start once this holds.
  bool ended() const { return ended_; }

 private:
  void EndWhenIdle();
  void End();

  std::function<int()> callsInProgress_;
  std::function<void()> abandonCalls_;
  QPointer<QWidget> panel_;
  QTimer retry_;
  QTimer latest_;
  bool armed_ = false;
  bool gone_ = false;
  bool ended_ = false;
};

}  // namespace keyfade
