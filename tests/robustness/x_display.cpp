#include "tests/robustness/x_display.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace keyfade::test {
namespace {

constexpr int kCommandMs = 5000;

}  // namespace

XDisplay::XDisplay() {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) return;
  // Start where other test runs are unlikely to be, and move on past displays in use.
  for (int n = 100 + getpid() % 400, tries = 0; tries < 20; ++n, ++tries) {
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
    if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(socket)) continue;
    server_.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(kCommandMs)) return;
    const QDeadlineTimer deadline(kCommandMs);
    while (!QFile::exists(socket) && server_.state() == QProcess::Running && !deadline.hasExpired()) {
      server_.waitForFinished(20);
    }
    if (QFile::exists(socket) && server_.state() == QProcess::Running) {
      name_ = QStringLiteral(":%1").arg(n);
      return;
    }
    server_.kill();
    server_.waitForFinished(kCommandMs);
  }
}

XDisplay::~XDisplay() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.terminate();
  if (!server_.waitForFinished(kCommandMs)) {
    server_.kill();
    server_.waitForFinished(kCommandMs);
  }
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
  xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y),
           QStringLiteral("click"), QStringLiteral("1")});
  return true;
}

bool XDisplay::key(const QString& key) {
  xdotool({QStringLiteral("key"), key});
  return true;
}

}  // namespace keyfade::test
