// pimbrel-host [--wallpaper FILE] [IMAGE]: the reference host.
#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QScreen>
#include <QTextStream>

#include "host/call_timeout.h"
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
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pimbrel-host"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The reference host of the keyfade filter: an image window "
                                                  "serving Pimbrel.Pimbrel_Class on the session bus."));
  parser.addHelpOption();
  const QCommandLineOption wallpaperOption(QStringLiteral("wallpaper"),
                                           QStringLiteral("The wallpaper picture offered to the filter."),
                                           QStringLiteral("FILE"));
  parser.addOption(wallpaperOption);
  parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The image to open."), QStringLiteral("[IMAGE]"));
  parser.process(app);
  if (parser.positionalArguments().size() > 1) return Fail(QStringLiteral("give at most one image"));
  const QString wallpaper = parser.isSet(wallpaperOption) ? parser.value(wallpaperOption) : QString();

  RegisterDBusTypes();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    return Fail(QStringLiteral("cannot connect to the session bus: %1").arg(bus.lastError().message()));
  }
  if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
    return Fail(QStringLiteral("the session bus cannot pass file descriptors, which planes need"));
  }

  HostDocument document;
  HeldPanel panel(bus, CallTimeoutMs());
  HostWindow window(document, panel);
  if (!parser.positionalArguments().isEmpty()) {
    if (const auto error = window.OpenFile(parser.positionalArguments().first())) return Fail(*error);
  }

  HostService service(document, panel, wallpaper);
  if (!bus.registerObject(HostService::kPath, HostService::kServiceName, &service,
                          QDBusConnection::ExportAllSlots)) {
    return Fail(QStringLiteral("cannot serve %1 on the session bus").arg(HostService::kPath));
  }
  if (!bus.registerService(HostService::kServiceName)) {
    const QString owner = bus.interface()->serviceOwner(HostService::kServiceName).value();
    const uint pid = bus.interface()->servicePid(HostService::kServiceName).value();
    return Fail(QStringLiteral("another program (%1, process %2) already owns %3 on the session bus; "
                               "only one host can run at a time")
                    .arg(owner.isEmpty() ? QStringLiteral("unknown") : owner)
                    .arg(pid)
                    .arg(HostService::kServiceName));
  }

  SettingsWatcher settings(SettingsFilePath());
  QObject::connect(&settings, &SettingsWatcher::changed, &panel, &HeldPanel::ReapplyLook);

  const QSize space = window.screen()->availableGeometry().size() * 0.85;
  window.FitZoomTo(space - QSize(40, 80));
  window.resize((window.view().size() + QSize(40, 80)).boundedTo(space).expandedTo(QSize(480, 360)));
  window.show();
  return app.exec();
}
