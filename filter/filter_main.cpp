// keyfade: the filter. Attaches to the running host over the session bus, runs start-up,
// then the panel's events until the panel is unloaded. Exit status 0 after the panel
// closes, 1 after any unhandled failure or when the host leaves the bus.

#include <QApplication>
#include <memory>

#include "filter/command_line.h"
#include "filter/filter_start.h"
#include "hostlink/host_departure.h"
#include "hostlink/module1.h"
#include "keying/sleeping_idle_threads.h"
#include "platform/dbus/dbus_host_automation.h"
#include "platform/dbus/dbus_types.h"
#include "platform/dbus/host_watcher.h"
#include "platform/failure.h"
#include "platform/report/unhandled_failure.h"

int main(int argc, char** argv) {
  using namespace keyfade;
  if (const auto status = AnswerFilterInfoRequest(argc, argv)) return *status;
  PreferSleepingIdleThreads(argv);
  QApplication app(argc, argv);
  RegisterDBusTypes();

  std::unique_ptr<DBusHostAutomation> host;
  try {
    host = DBusHostAutomation::Attach();
  } catch (const Failure& failure) {
    ReportUnhandledFailure(failure);
    return 1;
  }
  const QDBusConnection connection = host->connection();
  const QString hostName = host->hostName();
  DBusHostAutomation* calls = host.get();

  HostDeparture departure([calls] { return calls->callsInProgress(); },
                          [calls] { calls->HostGone(); });
  HostWatcher watcher(connection, hostName);
  QObject::connect(&watcher, &HostWatcher::gone, &departure, &HostDeparture::HostGone);

  StartedFilter started = StartFilter(std::move(host));
  KeyfadePanel* panel = started.panel.get();

  int status = started.held == nullptr ? 1 : 0;
  // A host that answered the hand-over without loading the panel leaves nothing to run;
  // nor does one that left during start-up (its end has already told every loop to end).
  if (started.held != nullptr && !departure.ended() && panel->isLoaded() && !panel->isUnloaded()) {
    QObject::connect(panel, &KeyfadePanel::unloaded, &app, &QCoreApplication::quit);
    departure.Arm(panel);  // a departure seen during start-up ends the filter here
    if (!departure.ended()) status = app.exec();
  }
  if (departure.ended()) status = 1;
  started.exported.reset();
  started.panel.reset();
  module1().HostLink.reset();  // its bus connection must go before the application
  return status;
}
