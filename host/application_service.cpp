/*
 * Carries files from a second start of the program to the one already running, over the session
 * bus. HandOverToRunningHost makes the call in the new process and waits for the answer; the slots
 * receive it in the running one and act on the window. Open answers first and opens the file from
 * the event loop afterwards.
 */
#include "host/application_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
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
    // One address that is not local refuses the whole call, before the window is raised or a file
    // opened.
    if (!url.isLocalFile()) {
      sendErrorReply(
          QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
          QStringLiteral("%1 is not a local file; the host opens local files only").arg(uri));
      return;
    }
    files << url.toLocalFile();
  }
  window_.Raise();
  if (files.isEmpty()) return;
  // After the reply: opening may ask questions, which must not hold the caller.
  QTimer::singleShot(0, &window_, [this, files] {
    // Given a, b and c, this opens a and then reports b and c. If a does not open, no signal is
    // sent.
    const bool opened = window_.OpenAsked(files.first());
    if (opened && files.size() > 1) emit filesNotOpened(files.first(), files.mid(1));
  });
}

void ApplicationService::ActivateAction(const QString& name, const QVariantList&,
                                        const QVariantMap&) {
  sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                 QStringLiteral("the host has no action %1").arg(name));
}

QString HandOverToRunningHost(const QStringList& files, int timeoutMs) {
  // Paths are made absolute because the running host may have another current folder.
  QStringList uris;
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
  if (reply.type() == QDBusMessage::ReplyMessage) return {};
  // An error without text still gives its name as the reason, since an empty string means success.
  return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

}  // namespace keyfade
