#include "hostlink/host_departure.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

namespace keyfade {
namespace {

// Runs the event loop until `done` or `ms` pass.
bool Within(const std::function<bool()>& done, int ms = 2000) {
  const QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The end told every loop of the thread to end, so a loop started later returns at once.
// The application's own loop forgets that when it runs: run it once, for the next test.
void ForgetTheEnd() {
  QEventLoop later;
  EXPECT_EQ(later.exec(), -1);
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

TEST(HostDeparture, AbandonsTheCallsThenWaitsForTheirHandlerThenClosesThePanelOnce) {
  int calls = 1;  // a handler is waiting on the host
  int abandoned = 0;
  HostDeparture departure([&] { return calls; }, [&] { ++abandoned; });
  QWidget panel;
  panel.show();
  departure.Arm(&panel);
  departure.HostGone();
  EXPECT_EQ(abandoned, 1);
  EXPECT_FALSE(Within([&] { return departure.ended(); }, 300));
  EXPECT_TRUE(panel.isVisible());
  calls = 0;  // the handler has finished
  EXPECT_TRUE(Within([&] { return departure.ended(); }));
  EXPECT_FALSE(panel.isVisible());
  departure.HostGone();
  EXPECT_EQ(abandoned, 1);
  ForgetTheEnd();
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
  ForgetTheEnd();
}

// A call counted as under way for good (a lost answer), or a dialog's loop that nobody
// closes, must not keep the filter alive: the end comes anyway, and it ends every loop.
TEST(HostDeparture, EndsAtTheLatestBoundWhateverHoldsTheFilter) {
  for (const bool armed : {true, false}) {
    SCOPED_TRACE(armed ? "armed" : "in start-up");
    HostDeparture departure([] { return 1; });
    QWidget panel;
    panel.show();
    if (armed) departure.Arm(&panel);
    QEventLoop dialog;  // as a message box's exec()
    QTimer::singleShot(0, [&] { departure.HostGone(); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    bool gaveUp = false;
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
      gaveUp = true;
      dialog.exit(0);
    });
    giveUp.start(30000);
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(departure.ended());
    EXPECT_EQ(panel.isVisible(), !armed);
    ForgetTheEnd();
  }
}

}  // namespace
}  // namespace keyfade
