// The host's File → Save As of a large photo, in each format it writes exact: how long the
// save takes, the longest the window's event loop went unanswered meanwhile (a repaint
// waits at most that long), and the peak memory the save added, as a multiple of the
// image's RGBA size, and what the process keeps of it once the save has ended (its resident
// memory then, less before the save). PNG is also written as keyfade-batch writes it (the same
// encoder on every core), and the host's time is given as a ratio to that.
//   host_save_bench [megapixels] [repetitions] [formats]   (default: 45 MP, 3 runs,
//   png,webp,tif; with formats given, the batch tool's writer is left out)
// It runs itself inside dbus-run-session and offscreen, so the user's session is never touched.
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/keyed_photo.h"
#include "bench/private_bus.h"
#include "host/allocator_tuning.h"
#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_window.h"
#include "host/image_view.h"
#include "imageio/write_image.h"
#include "platform/dbus/dbus_types.h"

using namespace keyfade;
using namespace keyfade::bench;

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// From here on, VmHWM is the peak since this call.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct SaveFigures {
  Timings ms, gapMs;
  double extraPeak = 0;  // bytes, the largest of the runs
  double kept = 0;       // bytes resident after the save more than before, the largest
  double fileBytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // As the host's main() does; KEYFADE_GLIBC_DEFAULTS=1 measures without it.
  if (qEnvironmentVariableIntValue("KEYFADE_GLIBC_DEFAULTS") != 1) GiveFreedMemoryBack();
  RunInPrivateBus(argc, argv, "KEYFADE_HOST_SAVE_BUS");
  QApplication app(argc, argv);
  RegisterDBusTypes();
  const QStringList args = app.arguments().mid(1);
  const double megapixels = args.size() > 0 ? args[0].toDouble() : 45;
  const int repetitions = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;

  HostDocument document;
  HeldPanel panel(QDBusConnection::sessionBus(), 60000);
  HostWindow window(document, panel);
  const QSize size = SizeOfMegapixels(megapixels);
  {
    const KeyedPhoto photo = MakeKeyedPhoto(size.width(), size.height());
    ChannelPlane alpha(photo.r.columns(), photo.r.rows());
    // A keyed look: the backdrop transparent, its colour kept.
    for (std::size_t i = 0; i < alpha.size(); ++i)
      alpha.data()[i] = photo.g.data()[i] > 150 ? 0 : 255;
    document.Replace(KeyedPhotoImage(photo, alpha), QString());
  }
  window.resize(900, 700);
  window.show();
  const double rgbaBytes = 4.0 * size.width() * size.height();
  QTemporaryDir folder(QDir::tempPath() + "/host_save_bench-XXXXXX");

  std::printf("%d x %d (%.1f MP), RGBA %.0f MB, %d runs, %d threads\n", size.width(), size.height(),
              size.width() * double(size.height()) / 1e6, rgbaBytes / 1e6, repetitions,
              QThread::idealThreadCount());
  // The runs take turns, so that a change in the machine's load falls on every figure alike.
  std::vector<std::string> formats{"png", "webp", "tif"};
  const bool withBatch = args.size() <= 2;
  if (!withBatch) {
    formats.clear();
    for (const QString& format : args[2].split(',')) formats.push_back(format.toStdString());
  }
  Timings batchPng;
  std::vector<SaveFigures> figures(formats.size());
  app.processEvents();
  const double firstResident = StatusBytes("VmRSS");
  for (int run = 0; run < repetitions; ++run) {
    if (withBatch) {
      WriteSettings batch;  // keyfade-batch's defaults, on every core as it runs one file
      batch.threads = std::max(1, QThread::idealThreadCount());
      QElapsedTimer timer;
      timer.start();
      WriteImageAtomically(document.image().image(), folder.filePath("batch.png"), batch);
      batchPng.ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    for (std::size_t f = 0; f < formats.size(); ++f) {
      const QString path =
          folder.filePath(QStringLiteral("host.") + QString::fromStdString(formats[f]));
      QElapsedTimer gap, timer;
      double longest = 0;
      QTimer probe;
      probe.setInterval(5);
      QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.restart();
        window.view().update();  // a repaint asked for on every tick
      });
      app.processEvents();
      const double before = StatusBytes("VmRSS");
      ResetPeak();
      gap.start();
      probe.start();
      timer.start();
      window.SaveTo(path);
      // A benchmark may wait in the event loop: the save ends by a signal.
      while (!window.idle() || window.saving()) app.processEvents(QEventLoop::WaitForMoreEvents);
      if (!QFile::exists(path)) {
        std::fprintf(stderr, "host_save_bench: the %s save failed\n", formats[f].c_str());
        return 1;
      }
      figures[f].ms.ms.push_back(timer.nsecsElapsed() / 1e6);
      probe.stop();
      figures[f].gapMs.ms.push_back(std::max(longest, gap.nsecsElapsed() / 1e6));
      figures[f].extraPeak = std::max(figures[f].extraPeak, StatusBytes("VmHWM") - before);
      app.processEvents();  // the finished job goes
      figures[f].kept = std::max(figures[f].kept, StatusBytes("VmRSS") - before);
      figures[f].fileBytes = QFile(path).size();
      QFile::remove(path);
    }
  }
  app.processEvents();
  std::printf("  resident memory before the first save %.0f MB, after the last %.0f MB\n",
              firstResident / 1e6, StatusBytes("VmRSS") / 1e6);
  if (withBatch) std::printf("  keyfade-batch's PNG writer  median %6.0f ms\n", batchPng.median());
  for (std::size_t f = 0; f < formats.size(); ++f) {
    const SaveFigures& figure = figures[f];
    std::printf(
        "  host %-4s  median %6.0f ms  event loop unanswered at most %5.1f ms (median of the "
        "runs; worst %5.1f)  peak extra memory %5.0f MB = %.2fx RGBA  kept after %5.0f MB  "
        "file %3.0f MB",
        formats[f].c_str(), figure.ms.median(), figure.gapMs.median(), figure.gapMs.percentile(100),
        figure.extraPeak / 1e6, figure.extraPeak / rgbaBytes, figure.kept / 1e6,
        figure.fileBytes / 1e6);
    if (formats[f] == "png" && withBatch)
      std::printf("  %.2fx keyfade-batch", figure.ms.median() / batchPng.median());
    std::printf("\n");
  }
  return 0;
}
