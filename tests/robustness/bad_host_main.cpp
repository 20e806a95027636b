// bad_host: a host that misbehaves on command, for the filter's fault-injection tests.
// See tests/robustness/bad_host_plan.h for its command line.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "platform/bus_names.h"
#include "platform/dbus/dbus_types.h"
#include "tests/robustness/bad_host.h"

int main(int argc, char** argv) {
  using namespace keyfade;
  QCoreApplication app(argc, argv);
  // mid(1) drops the program's own name, so the parser sees only option and value pairs.
  const test::ParsedPlan parsed = test::ParseBadHostPlan(app.arguments().mid(1));
  if (!parsed.plan) {
    test::Log(QStringLiteral("usage: %1").arg(parsed.error));
    return 2;
  }
  RegisterDBusTypes();
  QDBusConnection bus = QDBusConnection::sessionBus();
  // An unset, non-numeric, zero or negative variable fails the test and gives ten seconds.
  const int timeout = qEnvironmentVariableIntValue("PIMBREL_CALL_TIMEOUT_MS") > 0
                          ? qEnvironmentVariableIntValue("PIMBREL_CALL_TIMEOUT_MS")
                          : 10000;
  test::BadHost host(*parsed.plan, bus, timeout);
  // The object goes on the bus before the name, so a client that sees the name finds the object
  // behind it. The || also skips claiming the name when the object could not be registered.
  if (!bus.registerVirtualObject(QString::fromLatin1(kHostObjectPath), &host) ||
      !bus.registerService(QString::fromLatin1(kHostServiceName))) {
    test::Log(QStringLiteral("cannot serve Pimbrel.Pimbrel_Class"));
    return 2;
  }
  test::Log(QStringLiteral("ready"));
  return app.exec();
}
