/*
 * Runs a host as a child process for a test: the constructor starts it without waiting,
 * waitUntilServing polls the session bus for the host's name, and the destructor stops it.
 */
#include "tests/host/host_process.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

#include "platform/bus_names.h"

namespace keyfade::test {

HostProcess::HostProcess(const QStringList& arguments, const QString& configHome,
                         const QString& program) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("PIMBREL_CALL_TIMEOUT_MS"), QStringLiteral("500"));
  process_.setProcessEnvironment(environment);
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(program.isEmpty() ? qEnvironmentVariable("KEYFADE_BINARY_DIR") +
                                         QStringLiteral("/bin/pimbrel-host")
                                   : program,
                 arguments);
}

HostProcess::~HostProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // terminate() is only a request, so a child still running after five seconds is killed. The
  // second wait lets the killed child be collected before process_ is destroyed.
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

bool HostProcess::waitUntilServing() {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  const QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    if (bus->isServiceRegistered(QString::fromLatin1(kHostServiceName))) return true;
    // A child that has exited or never started cannot take the name, so this ends the wait at
    // once, not after ten seconds.
    if (process_.state() == QProcess::NotRunning) return false;
    QThread::msleep(20);
  }
  return false;
}

}  // namespace keyfade::test
