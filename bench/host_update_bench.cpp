// The host's part of a live update, in process: a new alpha plane taken from a memfd seen
// before, the selection outline rebuilt and the view redrawn, on a 24-megapixel image,
// against a memcpy of the plane in the same run; with the plane at rest in memory, and
// just written by the keying pass as in a live update.
//   host_update_bench [megapixels] [repetitions] [window width] [window height]
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QScrollArea>
#include <cstdio>
#include <cstring>

#include "bench/bench_stats.h"
#include "bench/keyed_photo.h"
#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_window.h"
#include "host/image_view.h"
#include "host/plane_mapping_cache.h"
#include "keying/alpha_pass.h"
#include "platform/memfd_plane.h"

using namespace keyfade;
using namespace keyfade::bench;

namespace {

double MsSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

void Report(const char* what, const Timings& t, double baseline) {
  std::printf("  %-34s median %7.2f ms  p95 %7.2f ms  %5.2fx memcpy\n", what, t.median(),
              t.percentile(95), t.median() / baseline);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double megapixels = argc > 1 ? std::atof(argv[1]) : 24;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 20;
  const QSize size = SizeOfMegapixels(megapixels);
  const QSize windowSize(argc > 3 ? std::atoi(argv[3]) : 1600,
                         argc > 4 ? std::atoi(argv[4]) : 1100);

  KeyedPhoto photo = MakeKeyedPhoto(size.width(), size.height());
  AlphaPass pass(photo.r, photo.g, photo.b, photo.maxX, photo.maxY);
  // Two alpha planes in memfds the "filter" keeps and sends again, as it does pass after pass.
  ChannelPlane alphas[2] = {NewMemfdPlane(size.width(), size.height()),
                            NewMemfdPlane(size.width(), size.height())};
  for (int i = 0; i < 2; ++i) pass.Run(KeyedPhotoSettings(i), alphas[i]);

  HostDocument document;
  document.Replace(KeyedPhotoImage(photo, alphas[0]), QStringLiteral("bench"));
  HeldPanel panel(QDBusConnection(QString()), 1000);
  HostWindow window(document, panel);
  window.resize(windowSize);
  window.show();
  QApplication::processEvents();
  PlaneMappingCache mappings;

  // The baseline: one copy of the plane, one core.
  std::vector<std::uint8_t> copy(alphas[0].size());
  Timings memcpyTimes;
  for (int i = 0; i < repetitions; ++i) {
    QElapsedTimer timer;
    timer.start();
    std::memcpy(copy.data(), alphas[i % 2].data(), copy.size());
    memcpyTimes.ms.push_back(MsSince(timer));
  }
  const double baseline = memcpyTimes.median();
  std::printf("%d x %d (%.1f MP), window %d x %d, %d repetitions\n", size.width(), size.height(),
              size.width() * size.height() / 1e6, windowSize.width(), windowSize.height(),
              repetitions);
  std::printf("  %-34s median %7.2f ms  p95 %7.2f ms\n", "memcpy of the plane", baseline,
              memcpyTimes.percentile(95));

  auto* scroll = static_cast<QScrollArea*>(window.centralWidget());
  for (const bool fresh : {false, true})
    for (const bool fit : {true, false}) {
      if (fit)
        window.FitZoomTo(scroll->maximumViewportSize());
      else
        window.view().SetZoom(1);
      QApplication::processEvents();
      Timings take, outline, redraw, total;
      std::size_t outlinePixels = 0;
      for (int i = 0; i < repetitions; ++i) {
        ChannelPlane& alpha = alphas[i % 2];
        // Written just before, as the filter's pass does: the plane is then in other cores'
        // caches, and the pass's threads are still spinning.
        if (fresh) pass.Run(KeyedPhotoSettings(i % 2), alpha);
        QElapsedTimer timer;
        timer.start();
        const MappedPlane& mapped =
            mappings.Map(alpha.columns(), alpha.rows(), MemfdOf(alpha));  // Pim_Setabuffer
        document.image().SetChannel(Channel::Alpha, mapped.data());
        const double t1 = MsSince(timer);
        document.RebuildOutline();  // pim_initmarquee
        const double t2 = MsSince(timer);
        document.Refresh();  // Pim_Refresh: drawn before it returns
        const double t3 = MsSince(timer);
        take.ms.push_back(t1);
        outline.ms.push_back(t2 - t1);
        redraw.ms.push_back(t3 - t2);
        total.ms.push_back(t3);
        outlinePixels = window.view().outline().count;
      }
      std::printf("zoom %.4g (%s), plane %s, view area %d x %d, outline %zu pixels\n",
                  window.view().zoom(), fit ? "whole image in the window" : "actual size",
                  fresh ? "just written by the pass" : "at rest in memory",
                  window.view().visibleRegion().boundingRect().width(),
                  window.view().visibleRegion().boundingRect().height(), outlinePixels);
      Report("alpha plane into the image", take, baseline);
      Report("outline rebuilt", outline, baseline);
      Report("redraw", redraw, baseline);
      Report("all three", total, baseline);
    }
  return 0;
}
