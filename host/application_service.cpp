/*
 * Passes the files of a second start to the running host over the session bus, with both ends of
 * the call here. The sender turns its paths into absolute file URLs and blocks for the answer,
 * which it reports as taken, unanswered or refused with a reason. The receiver turns the URLs back
 * into local paths and leaves the opening to the window.
 */
#include "host/application_service.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

#include "host/host_window.h"

namespace keyfade {

ApplicationService::ApplicationService(HostWindow& window, QObject* parent)
    : QObject(parent), window_(window) {}

void ApplicationService::Activate(const QVariantMap&) { window_.Raise(); }

void ApplicationService::Open(const QStringList& uris, const QVariantMap&) {
  QStringList files;
  for (const QString& uri : uris) {
    const QUrl url(uri);
    // One URI that is not a file URL refuses the whole call, before the window is raised or a file
    // requested. A bare path such as /tmp/a.png has no scheme and is refused too.
    if (!url.isLocalFile()) {
      sendErrorReply(
          QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
          QStringLiteral("%1 is not a local file; the host opens local files only").arg(uri));
      return;
    }
    files << url.toLocalFile();
  }
  window_.Raise();
  // The request waits its turn; the file is read, and anything asked, after the reply.
  if (!files.isEmpty()) window_.RequestOpen(files.first(), files.mid(1));
}

void ApplicationService::ActivateAction(const QString& name, const QVariantList&,
                                        const QVariantMap&) {
  sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                 QStringLiteral("the host has no action %1").arg(name));
}

HandedOver HandOverToRunningHost(const QStringList& files, int timeoutMs) {
  QStringList uris;
  // The running host may have another current folder, so relative paths are resolved here, in the
  // sender's.
  for (const QString& file : files)
    uris << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString();
  QDBusMessage call = QDBusMessage::createMethodCall(
      ApplicationService::kServiceName, ApplicationService::kPath, ApplicationService::kInterface,
      uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
  if (uris.isEmpty())
    call << QVariantMap();
  else
    call << uris << QVariantMap();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return {true, false, {}};
  const QDBusError error(reply);
  // Silence is told apart from other errors, since a host may be there and may yet act on the
  // call. A timeout of 2500 ms is shown as 2.5 s.
  if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
      error.type() == QDBusError::TimedOut) {
    return {false, true,
            QStringLiteral("pimbrel-host is already running, but it did not answer within "
                           "%1 s (it may still be starting, or waiting for an answer in a "
                           "dialog); try again once its window is up")
                .arg(timeoutMs / 1000.0, 0, 'g', 3)};
  }
  return {false, false, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()};
}

}  // namespace keyfade
