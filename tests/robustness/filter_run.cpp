#include "tests/robustness/filter_run.h"

#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include "platform/bus_names.h"

namespace keyfade::test {
namespace {

const QString kHostName = QString::fromLatin1(kHostServiceName);

void End(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();  // SIGKILL also ends a stopped process
  process.waitForFinished(kEndWithinMs);
}

// Polls `done` until it holds or `ms` pass, serving the process channels meanwhile.
template <typename Done>
bool Within(int ms, Done done) {
  const QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(5);
  }
  return true;
}

}  // namespace

QString Program(const QString& name) {
  return qEnvironmentVariable("KEYFADE_BINARY_DIR") + QStringLiteral("/bin/") + name;
}

FilterRun::FilterRun(int callTimeoutMs) : callTimeoutMs_(callTimeoutMs) {
  QDir().mkpath(configHome());
  filter_.setProcessEnvironment(environment());
}

FilterRun::~FilterRun() {
  End(filter_);
  if (host_) End(*host_);
  // The host's name must be free before the next run starts its own host.
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  Within(kEndWithinMs, [bus] { return !bus->isServiceRegistered(kHostName).value(); });
}

QProcessEnvironment FilterRun::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("PIMBREL_CALL_TIMEOUT_MS"), QString::number(callTimeoutMs_));
  return environment;
}

bool FilterRun::startHost(const QString& program, const QStringList& arguments, bool logged) {
  host_ = std::make_unique<QProcess>();
  host_->setProcessEnvironment(environment());
  hostLogged_ = logged;
  host_->start(program, arguments);
  if (!host_->waitForStarted(kEndWithinMs)) return false;
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  return Within(kEndWithinMs, [&] {
    return host_->state() == QProcess::Running && bus->isServiceRegistered(kHostName).value();
  });
}

bool FilterRun::startBadHost(const QStringList& arguments) {
  return startHost(Program(QStringLiteral("bad_host")), arguments, true);
}

bool FilterRun::startReferenceHost(const QStringList& arguments) {
  return startHost(Program(QStringLiteral("pimbrel-host")), arguments, false);
}

void FilterRun::useDisplay(const QString& display) {
  QProcessEnvironment environment = filter_.processEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DISPLAY"), display);
  filter_.setProcessEnvironment(environment);
}

void FilterRun::startFilter() {
  filter_.start(Program(QStringLiteral("keyfade")), {});
  filter_.waitForStarted(kEndWithinMs);
}

bool FilterRun::waitForFilter(int ms) {
  return filter_.state() == QProcess::NotRunning || filter_.waitForFinished(ms);
}

QStringList FilterRun::hostLog() {
  if (host_ && hostLogged_) {
    // Without an event loop a process's output is read only inside a wait.
    while (host_->state() == QProcess::Running && host_->waitForReadyRead(1)) {
    }
    hostOutput_ += QString::fromUtf8(host_->readAllStandardOutput());
  }
  return hostOutput_.split(u'\n', Qt::SkipEmptyParts);
}

int FilterRun::countHostLines(const QString& prefix) {
  int n = 0;
  for (const QString& line : hostLog()) n += line.startsWith(prefix) ? 1 : 0;
  return n;
}

bool FilterRun::waitForHostLine(const QString& prefix, int ms) {
  const QDeadlineTimer deadline(ms);
  while (true) {
    if (countHostLines(prefix) > 0) return true;
    if (deadline.hasExpired() || !host_) return false;
    if (host_->state() == QProcess::NotRunning) return countHostLines(prefix) > 0;
    host_->waitForReadyRead(20);
  }
}

QString FilterRun::filterBusName() {
  if (hostLogged_) {
    for (const QString& line : hostLog()) {
      if (line.startsWith(u"show ok ")) return line.mid(8);
    }
    return {};
  }
  if (!filterName_.isEmpty()) return filterName_;
  // Ask every other connection whether it serves the panel (a stopped host never answers:
  // ask once, early, and keep the answer).
  QDBusConnection bus = QDBusConnection::sessionBus();
  QString& found = filterName_;
  Within(kEndWithinMs, [&] {
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
      if (!name.startsWith(u':') || name == bus.baseService()) continue;
      const QDBusMessage probe = QDBusMessage::createMethodCall(
          name, QString::fromLatin1(kPanelPath),
          QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
      const QDBusMessage answer = bus.call(probe, QDBus::Block, 1000);
      if (answer.type() == QDBusMessage::ReplyMessage &&
          answer.arguments().value(0).toString().contains(QString::fromLatin1(kPanelInterface))) {
        found = name;
        return true;
      }
    }
    return false;
  });
  return found;
}

bool FilterRun::filterAnswers() {
  const QString name = filterBusName();
  if (name.isEmpty() || filter_.state() != QProcess::Running) {
    qWarning("no filter to ping: name '%s', state %d, %s", qPrintable(name), int(filter_.state()),
             qPrintable(filterErrors()));
    return false;
  }
  // Peer.Ping would be answered by the bus library on the filter's D-Bus thread even with
  // its main thread stuck. A panel member from a stranger is refused by the panel itself,
  // on the main thread, and changes nothing.
  QDBusMessage probe = QDBusMessage::createMethodCall(name, QStringLiteral("/Keyfade_Panel"),
                                                      QStringLiteral("Pimbrel.Keyfade_Panel"),
                                                      QStringLiteral("Picture1_Paint"));
  // A handler of the filter may be waiting on a stopped host: up to three calls in a row.
  const QDBusMessage answer =
      QDBusConnection::sessionBus().call(probe, QDBus::Block, 4 * callTimeoutMs_ + 2000);
  const bool refused =
      answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied");
  if (!refused)
    qWarning("probe %s: %s %s", qPrintable(name), qPrintable(answer.errorName()),
             qPrintable(answer.errorMessage()));
  return refused;
}

void FilterRun::killHost() {
  if (host_) End(*host_);
}

void FilterRun::stopHost() {
  if (host_ && host_->state() == QProcess::Running)
    ::kill(static_cast<pid_t>(host_->processId()), SIGSTOP);
}

QString FilterRun::filterErrors() {
  filterErrors_ += QString::fromLocal8Bit(filter_.readAllStandardError());
  return filterErrors_;
}

bool FilterRun::filterReported(int number) {
  return filterErrors().contains(QStringLiteral("keyfade: %1: ").arg(number));
}

}  // namespace keyfade::test
