#include "tests/robustness/x_display.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace keyfade::test {
namespace {

constexpr int kCommandMs = 5000;
// Wide: a server starts slowly on a loaded machine.
constexpr int kStartMs = 30000;

// Whether a client can talk to `display` before `deadline`.
bool Answers(const QString& display, const QDeadlineTimer& deadline) {
  while (!deadline.hasExpired()) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    if (probe.waitForFinished(kCommandMs) && probe.exitStatus() == QProcess::NormalExit &&
        probe.exitCode() == 0) {
      return true;
    }
    probe.kill();
    probe.waitForFinished(kCommandMs);
    QThread::msleep(100);
  }
  return false;
}

}  // namespace

XDisplay::XDisplay(const QString& screen) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) return;
  // The server picks a free display itself and writes its number once it accepts
  // connections: choosing a number here raced with other test runs choosing the same one.
  // -noreset: by default the server resets whenever its last client leaves, as every
  // xdotool call does, and a client that connects during a reset is turned away; the
  // filter then ended at once with "could not connect to display".
  server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                       QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                       screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  if (!server_.waitForStarted(kCommandMs)) return;
  const QDeadlineTimer deadline(kStartMs);
  QByteArray number;
  while (!number.endsWith('\n') && server_.state() == QProcess::Running && !deadline.hasExpired()) {
    server_.waitForReadyRead(50);
    number += server_.readAllStandardOutput();
  }
  bool ok = false;
  const int n = number.trimmed().toInt(&ok);
  // Ready means a client gets through.
  if (ok && Answers(QStringLiteral(":%1").arg(n), deadline) &&
      server_.state() == QProcess::Running) {
    name_ = QStringLiteral(":%1").arg(n);
    return;
  }
  server_.kill();
  server_.waitForFinished(kCommandMs);
}

XDisplay::~XDisplay() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.terminate();
  if (!server_.waitForFinished(kCommandMs)) {
    server_.kill();
    server_.waitForFinished(kCommandMs);
  }
}

QString XDisplay::serverReport() {
  server_.waitForReadyRead(10);
  const QString state = server_.state() == QProcess::Running
                            ? QStringLiteral("running")
                            : QStringLiteral("ended with %1").arg(server_.exitCode());
  return QStringLiteral("Xvfb %1 (pid %2): %3")
      .arg(state)
      .arg(server_.processId())
      .arg(QString::fromLocal8Bit(server_.readAllStandardError()).simplified());
}

QString XDisplay::xdotool(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), name_);
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral("xdotool"), arguments);
  if (!process.waitForFinished(kCommandMs)) {
    process.kill();
    process.waitForFinished(kCommandMs);
    return {};
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QStringList XDisplay::waitForWindows(const QString& title, int count, int ms) {
  const QDeadlineTimer deadline(ms);
  QStringList windows;
  while (true) {
    windows = xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                       QStringLiteral("^%1$").arg(title)})
                  .split(u'\n', Qt::SkipEmptyParts);
    if (windows.size() >= count || deadline.hasExpired()) return windows;
    QThread::msleep(20);
  }
}

bool XDisplay::click(const QString& window, int x, int y) {
  xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
           QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
  return true;
}

bool XDisplay::key(const QString& key) {
  xdotool({QStringLiteral("key"), key});
  return true;
}

}  // namespace keyfade::test
