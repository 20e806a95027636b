#include "hostlink/host_departure.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

namespace keyfade {
namespace {

// Runs the event loop until `done` or `ms` pass.
bool Within(const std::function<bool()>& done, int ms = 2000) {
  const QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(HostDeparture, WaitsForTheCallUnderWayThenClosesThePanelOnce) {
  int calls = 1;  // a handler is waiting on the host
  HostDeparture departure([&] { return calls; });
  QWidget panel;
  panel.show();
  departure.Arm(&panel);
  departure.HostGone();
  EXPECT_FALSE(Within([&] { return departure.ended(); }, 300));
  EXPECT_TRUE(panel.isVisible());
  calls = 0;  // the handler has finished
  EXPECT_TRUE(Within([&] { return departure.ended(); }));
  EXPECT_FALSE(panel.isVisible());
}

TEST(HostDeparture, ADepartureSeenBeforeArmingEndsAtArming) {
  HostDeparture departure([] { return 0; });
  departure.HostGone();  // during start-up: start-up's own calls fail and report it
  EXPECT_FALSE(departure.ended());
  QWidget panel;
  panel.show();
  departure.Arm(&panel);
  EXPECT_TRUE(Within([&] { return departure.ended(); }));
  EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace keyfade
