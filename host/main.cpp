// pimbrel-host [--wallpaper FILE] [FILE...]: the reference host.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QIcon>
#include <QScreen>
#include <QTextStream>
#include <optional>

#include "host/allocator_tuning.h"
#include "host/application_service.h"
#include "host/call_timeout.h"
#include "host/command_line.h"
#include "host/display_check.h"
#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_service.h"
#include "host/host_settings.h"
#include "host/host_window.h"
#include "host/image_view.h"
#include "host/settings_watcher.h"
#include "host/start_up_failure.h"
#include "platform/dbus/dbus_types.h"

namespace {

// The result is an exit status, so main returns it directly.
int Fail(const QString& sentence) {
  return keyfade::ReportStartUpFailure(sentence, keyfade::StandardErrorIsTerminal());
}

QString OwnerText(QDBusConnection& bus, const QString& name) {
  // The name may be given up between the refusal and this question; an empty owner then reads as
  // unknown.
  const QString owner = bus.interface()->serviceOwner(name).value();
  const uint pid = bus.interface()->servicePid(name).value();
  return QStringLiteral("%1, process %2")
      .arg(owner.isEmpty() ? QStringLiteral("unknown") : owner)
      .arg(pid);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace keyfade;
  if (const auto status = AnswerHostInfoRequest(argc, argv)) return *status;
  GiveFreedMemoryBack();
  if (const auto missing = MissingDisplay(argc, argv)) {
    QTextStream(stderr) << "pimbrel-host: " << *missing << Qt::endl;
    return 1;
  }
  std::optional<PlatformFailureGuard> platformGuard(std::in_place);
  QApplication app(argc, argv);
  platformGuard.reset();
  QApplication::setApplicationName(QStringLiteral("pimbrel-host"));
  // The installed desktop entry and icon carry this name; a build tree has neither.
  QGuiApplication::setDesktopFileName(ApplicationService::kServiceName);
  QApplication::setWindowIcon(QIcon::fromTheme(ApplicationService::kServiceName));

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
  ApplicationService application(window);
  // The object is served before the name is taken: a second start that finds the name finds
  // the object too, and its call waits until this start's event loop answers it.
  if (!bus.registerObject(ApplicationService::kPath, &application,
                          QDBusConnection::ExportAllSlots)) {
    return Fail(
        QStringLiteral("cannot serve %1 on the session bus").arg(ApplicationService::kPath));
  }

  // One host at a time: a second start hands its files to the first and leaves.
  const auto claimed = bus.interface()->registerService(
      ApplicationService::kServiceName, QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  if (claimed.value() != QDBusConnectionInterface::ServiceRegistered) {
    bus.unregisterObject(ApplicationService::kPath);
    const HandedOver handOver = HandOverToRunningHost(line.files, CallTimeoutMs());
    if (handOver.taken) return 0;
    if (handOver.unanswered) return Fail(handOver.reason);
    return Fail(QStringLiteral("another program (%1) owns %2 on the session bus and did not "
                               "take the files: %3")
                    .arg(OwnerText(bus, ApplicationService::kServiceName),
                         ApplicationService::kServiceName, handOver.reason));
  }
  // A start that fails from here on lets the name go first, so that a second start meanwhile
  // is not handed to a program that is leaving.
  const auto failHolding = [&bus](const QString& sentence) {
    bus.unregisterService(ApplicationService::kServiceName);
    return Fail(sentence);
  };

  // Read here, before the event loop runs: the host's bus name is taken once its image is.
  std::optional<QString> openFailure;
  if (!line.files.isEmpty()) openFailure = window.OpenFile(line.files.first());
  if (openFailure) QTextStream(stderr) << "pimbrel-host: " << *openFailure << Qt::endl;
  const QString notOpened = FilesNotOpenedNote(line);
  if (!notOpened.isEmpty()) QTextStream(stderr) << "pimbrel-host: " << notOpened << Qt::endl;

  HostService service(document, panel, wallpaper);
  if (!bus.registerObject(HostService::kPath, HostService::kServiceName, &service,
                          QDBusConnection::ExportAllSlots)) {
    return failHolding(
        QStringLiteral("cannot serve %1 on the session bus").arg(HostService::kPath));
  }
  if (!bus.registerService(HostService::kServiceName)) {
    return failHolding(
        QStringLiteral("another program (%1) already owns %2 on the session bus; "
                       "only one host can run at a time")
            .arg(OwnerText(bus, HostService::kServiceName), HostService::kServiceName));
  }

  SettingsWatcher settings(SettingsFilePath());
  QObject::connect(&settings, &SettingsWatcher::changed, &panel, &HeldPanel::ReapplyLook);

  window.SizeToImage();
  window.show();
  // A file that did not open: the window is up all the same, and says which and why.
  if (openFailure) window.ShowOpenFailure(*openFailure);
  if (!notOpened.isEmpty() && !openFailure)
    window.ShowFilesNotOpened(line.files.first(), line.files.mid(1));
  return app.exec();
}
