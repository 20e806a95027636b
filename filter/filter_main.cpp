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
  const DBusHostAutomation* calls = host.get();

  HostDeparture departure([calls] { return calls->callsInProgress(); });
  HostWatcher watcher(connection, hostName);
  QObject::connect(&watcher, &HostWatcher::gone, &departure, &HostDeparture::HostGone);

  StartedFilter started = StartFilter(std::move(host));
  if (started.held == nullptr) return 1;
  KeyfadePanel* panel = started.panel.get();

  int status = 0;
  // A host that answered the hand-over without loading the panel leaves nothing to run.
  if (panel->isLoaded() && !panel->isUnloaded()) {
    QObject::connect(panel, &KeyfadePanel::unloaded, &app, &QCoreApplication::quit);
    departure.Arm(panel);
    status = app.exec();
  }
  if (departure.ended()) status = 1;
  started.exported.reset();
  started.panel.reset();
  module1().HostLink.reset();  // its bus connection must go before the application
  return status;
}
