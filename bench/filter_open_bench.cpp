// From Filter → Color key to alpha to the filter's panel on screen, at a small and a large
// image: the host in this process (its window, its bus service), the filter as the program
// the menu starts. The time ends when the panel's Show() has returned, which is when the
// host holds the panel; the filter is then ended and the next run begins.
//   filter_open_bench [repetitions] [megapixels...]   (default: 5 runs at 0.25 and 24)
// It runs itself inside dbus-run-session and offscreen, so the user's session is never touched.
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/keyed_photo.h"
#include "bench/private_bus.h"
#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_service.h"
#include "host/host_window.h"
#include "platform/dbus/dbus_types.h"

using namespace keyfade;
using namespace keyfade::bench;

namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  RunInPrivateBus(argc, argv, "KEYFADE_FILTER_OPEN_BUS");
  QApplication app(argc, argv);
  RegisterDBusTypes();
  const QStringList args = app.arguments().mid(1);
  const int repetitions = args.isEmpty() ? 5 : std::max(1, args[0].toInt());
  std::vector<double> sizes;
  for (int i = 1; i < args.size(); ++i) sizes.push_back(args[i].toDouble());
  if (sizes.empty()) sizes = {0.25, 24};

  QDBusConnection bus = QDBusConnection::sessionBus();
  HostDocument document;
  HeldPanel panel(bus, 60000);
  HostWindow window(document, panel);
  HostService service(document, panel, QString());
  if (!bus.registerObject(HostService::kPath, HostService::kServiceName, &service,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(HostService::kServiceName)) {
    std::fprintf(stderr, "filter_open_bench: cannot serve the host on the private bus\n");
    return 1;
  }
  window.resize(900, 700);
  window.show();
  QAction* filter = nullptr;
  for (QAction* a : window.findChildren<QAction*>())
    if (a->text().startsWith(HostWindow::kFilterName)) filter = a;

  std::vector<double> medians;
  for (double megapixels : sizes) {
    const QSize size = SizeOfMegapixels(megapixels);
    const KeyedPhoto photo = MakeKeyedPhoto(size.width(), size.height());
    ChannelPlane opaque(photo.r.columns(), photo.r.rows());
    std::fill(opaque.data(), opaque.data() + opaque.size(), std::uint8_t{255});
    document.Replace(KeyedPhotoImage(photo, opaque), QStringLiteral("bench.png"));
    Timings times;
    for (int run = 0; run < repetitions; ++run) {
      QElapsedTimer timer;
      timer.start();
      filter->trigger();
      if (!WaitFor([&] { return panel.held(); }, 60000)) {
        std::fprintf(stderr, "filter_open_bench: the panel did not come up\n");
        return 1;
      }
      times.ms.push_back(timer.nsecsElapsed() / 1e6);
      const uint pid = bus.interface()->servicePid(panel.ref().busName).value();
      if (pid > 0) kill(pid_t(pid), SIGTERM);
      if (!WaitFor([&] { return !panel.busy(); }, 20000)) {
        std::fprintf(stderr, "filter_open_bench: the filter did not end\n");
        return 1;
      }
    }
    std::printf(
        "%d x %d (%.2f MP), %d runs: Filter menu to panel on screen  median %8.1f ms  p95 %8.1f "
        "ms\n",
        size.width(), size.height(), size.width() * double(size.height()) / 1e6, repetitions,
        times.median(), times.percentile(95));
    medians.push_back(times.median());
  }
  if (medians.size() >= 2) {
    std::printf("difference of the medians, largest minus smallest image: %.1f ms\n",
                medians.back() - medians.front());
  }
  return 0;
}
