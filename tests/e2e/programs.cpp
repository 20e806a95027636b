#include "tests/e2e/programs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcessEnvironment>

#include "tests/platform/scripted_peer.h"

namespace keyfade {

QString ProgramPath(const QString& name) {
  return qEnvironmentVariable("KEYFADE_BINARY_DIR") + QStringLiteral("/bin/") + name;
}

std::unique_ptr<QProcess> StartProgram(const QString& name, const QStringList& arguments,
                                       const QStringList& extraEnvironment) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& entry : extraEnvironment) {
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    environment.insert(entry.left(equals), entry.mid(equals + 1));
  }
  process->setProcessEnvironment(environment);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  process->start(ProgramPath(name), arguments);
  process->waitForStarted(10000);
  return process;
}

bool WaitForHostName(bool owned, int timeoutMs) {
  return WaitFor(
      [owned] {
        const bool registered = QDBusConnection::sessionBus()
                                    .interface()
                                    ->isServiceRegistered(QStringLiteral("Pimbrel.Pimbrel_Class"))
                                    .value();
        return registered == owned;
      },
      timeoutMs);
}

QString WaitForUniqueNameOf(qint64 pid, int timeoutMs) {
  QString found;
  WaitFor(
      [&] {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        for (const QString& name : bus->registeredServiceNames().value()) {
          if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == pid) {
            found = name;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

bool WaitForExit(QProcess& process, int timeoutMs) {
  return WaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

}  // namespace keyfade
