/*
 * Hands a failure to the recorder if one is set and returns; otherwise writes it to standard
 * error, shows a modal box where one can be shown, and ends the process. The line is written
 * first, so it is out while the box still waits.
 */
#include "platform/report/unhandled_failure.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace keyfade {
namespace {

std::function<void(const Failure&)>& Recorder() {
  static std::function<void(const Failure&)> recorder;
  return recorder;
}

}  // namespace

void SetUnhandledFailureRecorder(std::function<void(const Failure&)> recorder) {
  Recorder() = std::move(recorder);
}

void ReportUnhandledFailure(const Failure& failure) {
  if (Recorder()) {
    Recorder()(failure);
    return;
  }
  const QString line = failure.text();
  std::fprintf(stderr, "keyfade: %s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
  // A message box is a widget and needs a QApplication, not merely a QCoreApplication.
  const bool canShow = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
                       QGuiApplication::platformName() != QLatin1String("offscreen") &&
                       QGuiApplication::platformName() != QLatin1String("minimal");
  if (canShow) {
    QMessageBox box(
        QMessageBox::Critical, QStringLiteral("Color key to alpha"),
        QStringLiteral("Error %1\n\n%2").arg(failure.number()).arg(failure.description()),
        QMessageBox::Ok);
    box.exec();
  }
  // Ends at once, running no static destructors or atexit handlers.
  std::_Exit(1);
}

}  // namespace keyfade
