// pimbrel-host [--wallpaper FILE] [FILE...]: the reference host.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QTextStream>

#include "host/call_timeout.h"
#include "host/command_line.h"
#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_service.h"
#include "host/host_settings.h"
#include "host/host_window.h"
#include "host/image_view.h"
#include "host/settings_watcher.h"
#include "platform/dbus/dbus_types.h"

namespace {

int Fail(const QString& message) {
  QTextStream(stderr) << "pimbrel-host: " << message << Qt::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace keyfade;
  if (const auto status = AnswerHostInfoRequest(argc, argv)) return *status;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pimbrel-host"));
  // The installed desktop entry and icon carry this name; a build tree has neither.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.keyfade.PimbrelHost"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.keyfade.PimbrelHost")));

  // Qt has taken out its own options by now.
  const HostCommandLine line = ParseHostCommandLine(QApplication::arguments().mid(1));
  if (!line.error.isEmpty()) {
    QTextStream(stderr) << "pimbrel-host: " << line.error << "\nTry 'pimbrel-host --help'."
                        << Qt::endl;
    return 2;
  }
  const QString& wallpaper = line.wallpaper;

  RegisterDBusTypes();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    return Fail(
        QStringLiteral("cannot connect to the session bus: %1").arg(bus.lastError().message()));
  }
  if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
    return Fail(QStringLiteral("the session bus cannot pass file descriptors, which planes need"));
  }

  HostDocument document;
  HeldPanel panel(bus, CallTimeoutMs());
  HostWindow window(document, panel);
  if (!line.files.isEmpty()) {
    if (const auto error = window.OpenFile(line.files.first())) return Fail(*error);
  }
  const QString notOpened = FilesNotOpenedNote(line);
  if (!notOpened.isEmpty()) QTextStream(stderr) << "pimbrel-host: " << notOpened << Qt::endl;

  HostService service(document, panel, wallpaper);
  if (!bus.registerObject(HostService::kPath, HostService::kServiceName, &service,
                          QDBusConnection::ExportAllSlots)) {
    return Fail(QStringLiteral("cannot serve %1 on the session bus").arg(HostService::kPath));
  }
  if (!bus.registerService(HostService::kServiceName)) {
    const QString owner = bus.interface()->serviceOwner(HostService::kServiceName).value();
    const uint pid = bus.interface()->servicePid(HostService::kServiceName).value();
    return Fail(
        QStringLiteral("another program (%1, process %2) already owns %3 on the session bus; "
                       "only one host can run at a time")
            .arg(owner.isEmpty() ? QStringLiteral("unknown") : owner)
            .arg(pid)
            .arg(HostService::kServiceName));
  }

  SettingsWatcher settings(SettingsFilePath());
  QObject::connect(&settings, &SettingsWatcher::changed, &panel, &HeldPanel::ReapplyLook);

  const QSize space = window.screen()->availableGeometry().size() * 0.85;
  window.FitZoomTo(space - QSize(40, 80));
  window.resize(
      (window.view().size() + QSize(40, 80)).boundedTo(space).expandedTo(QSize(480, 360)));
  window.show();
  if (!notOpened.isEmpty()) {
    // Started from a file manager with several files, the user sees no standard error. The
    // box does not block: the host serves the bus meanwhile.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("pimbrel-host"),
                                QStringLiteral("The host holds one image at a time."),
                                QMessageBox::Ok, &window);
    QStringList rest;
    for (const QString& file : line.files.mid(1)) rest << QFileInfo(file).fileName();
    box->setInformativeText(
        QStringLiteral("Opened: %1\nNot opened: %2")
            .arg(QFileInfo(line.files.first()).fileName(), rest.join(QStringLiteral(", "))));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
  }
  return app.exec();
}
