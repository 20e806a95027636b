// A live update end to end: the filter's side (the keying pass, then Pim_Setabuffer,
// pim_initmarquee and Pim_Refresh through the bus, the way the filter sends them) against a
// pimbrel-host started on a private bus, at about 2, 12 and 24 megapixels. Pim_Refresh
// returns once the host has redrawn, so the time to its reply is the time to the redraw.
// Beside it, in the same run: the pass alone, a memcpy of the plane, and the host's three
// calls again with no pass just before them.
//   roundtrip_bench [repetitions] [megapixels...]
// It runs itself inside dbus-run-session, so the user's session bus is never touched.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/keyed_photo.h"
#include "bench/private_bus.h"
#include "keying/alpha_pass.h"
#include "keying/sleeping_idle_threads.h"
#include "platform/bus_names.h"
#include "platform/dbus/dbus_types.h"
#include "platform/failure.h"
#include "platform/host_members.h"
#include "platform/memfd_plane.h"

using namespace keyfade;
using namespace keyfade::bench;

namespace {

const QString kService = QString::fromLatin1(kHostServiceName);
constexpr int kCallTimeoutMs = 60000;

double MsSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

QDBusMessage Call(const QString& member, const QVariantList& arguments = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QString::fromLatin1(kHostObjectPath),
                                                     QString::fromLatin1(kHostInterface), member);
  call.setArguments(arguments);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    throw Failure(failure::kCallFailed, member + QStringLiteral(": ") + reply.errorMessage());
  }
  return reply;
}

ChannelPlane FetchPlane(const QString& member) {
  const auto plane = qdbus_cast<PlaneHandle>(Call(member).arguments().value(0));
  return ReceivePlane(plane.columns, plane.rows, plane.fd.fileDescriptor());
}

void Row(const char* what, const Timings& t, double baseline) {
  std::printf("  %-44s median %8.2f ms  p95 %8.2f ms  %6.2fx memcpy\n", what, t.median(),
              t.percentile(95), t.median() / baseline);
}

void RunSize(double megapixels, int repetitions, const QString& folder) {
  const QSize size = SizeOfMegapixels(megapixels);
  const KeyedPhoto photo = MakeKeyedPhoto(size.width(), size.height());
  const QString path = folder + QStringLiteral("/photo.ppm");
  {
    ChannelPlane opaque(size.width(), size.height());
    std::memset(opaque.data(), 255, opaque.size());
    if (!KeyedPhotoImage(photo, opaque).convertToFormat(QImage::Format_RGB888).save(path)) {
      throw Failure(failure::kCallFailed, QStringLiteral("cannot write %1").arg(path));
    }
  }

  QProcess host;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
  host.setProcessEnvironment(environment);
  host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  host.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pimbrel-host"), {path});
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  for (QDeadlineTimer deadline(120000); !bus->isServiceRegistered(kService); QThread::msleep(20)) {
    if (deadline.hasExpired() || host.state() == QProcess::NotRunning) {
      throw Failure(failure::kNoHost, QStringLiteral("pimbrel-host did not start"));
    }
  }

  // The filter's start-up, as far as a pass needs it.
  const int maxX = qdbus_cast<QDBusVariant>(Call(host_member::kBufferWidth).arguments().value(0))
                       .variant()
                       .toInt();
  const int maxY = qdbus_cast<QDBusVariant>(Call(host_member::kBufferHeight).arguments().value(0))
                       .variant()
                       .toInt();
  const ChannelPlane r = FetchPlane(host_member::kGetRBuffer);
  const ChannelPlane g = FetchPlane(host_member::kGetGBuffer);
  const ChannelPlane b = FetchPlane(host_member::kGetBBuffer);
  Call(host_member::kAlphaon);
  AlphaPass pass(r, g, b, maxX, maxY);
  ChannelPlane alpha = NewMemfdPlane(r.columns(), r.rows());  // rewritten by every pass, sent again

  std::vector<std::uint8_t> copy(alpha.size());
  Timings memcpyTimes, passTimes, hostTimes, totalTimes, emptyTimes, setTimes, outlineTimes,
      refreshTimes, restedTimes;
  constexpr int kWarmUp = 2;
  for (int i = 0; i < repetitions + kWarmUp; ++i) {
    QElapsedTimer timer;
    timer.start();
    std::memcpy(copy.data(), alpha.data(), copy.size());
    const double copied = MsSince(timer);

    timer.start();
    pass.Run(KeyedPhotoSettings(i % 2), alpha);
    const double passed = MsSince(timer);
    PlaneHandle plane{alpha.columns(), alpha.rows(), QDBusUnixFileDescriptor(MemfdOf(alpha))};
    Call(host_member::kSetabuffer, {QVariant::fromValue(plane)});
    const double set = MsSince(timer);
    Call(host_member::kInitmarquee);
    const double outlined = MsSince(timer);
    Call(host_member::kRefresh);
    const double total = MsSince(timer);
    timer.start();
    for (int call = 0; call < 3; ++call) Call(host_member::kGetAlphabits);
    const double empty = MsSince(timer);
    // The same update again with no pass just before: what the host takes when the filter's
    // pass threads are not still busy on every core.
    timer.start();
    Call(host_member::kSetabuffer, {QVariant::fromValue(plane)});
    Call(host_member::kInitmarquee);
    Call(host_member::kRefresh);
    const double rested = MsSince(timer);
    if (i < kWarmUp) continue;
    restedTimes.ms.push_back(rested);
    emptyTimes.ms.push_back(empty);
    setTimes.ms.push_back(set - passed);
    outlineTimes.ms.push_back(outlined - set);
    refreshTimes.ms.push_back(total - outlined);
    memcpyTimes.ms.push_back(copied);
    passTimes.ms.push_back(passed);
    hostTimes.ms.push_back(total - passed);
    totalTimes.ms.push_back(total);
  }
  const double baseline = memcpyTimes.median();
  std::printf("%d x %d (%.1f MP), %d repetitions\n", size.width(), size.height(),
              size.width() * size.height() / 1e6, repetitions);
  std::printf("  %-44s median %8.2f ms  p95 %8.2f ms\n", "memcpy of the plane", baseline,
              memcpyTimes.percentile(95));
  Row("three calls that do nothing (bus latency)", emptyTimes, baseline);
  Row("filter: the pass", passTimes, baseline);
  Row("  Pim_Setabuffer", setTimes, baseline);
  Row("  pim_initmarquee", outlineTimes, baseline);
  Row("  Pim_Refresh (returns once redrawn)", refreshTimes, baseline);
  Row("host: the three calls", hostTimes, baseline);
  Row("pass start to redraw done", totalTimes, baseline);
  Row("host: the three calls, no pass just before", restedTimes, baseline);
  std::fflush(stdout);

  host.terminate();
  if (!host.waitForFinished(10000)) host.kill();
  host.waitForFinished(10000);
}

}  // namespace

int main(int argc, char** argv) {
  keyfade::PreferSleepingIdleThreads(argv);  // as the filter does
  keyfade::bench::RunInPrivateBus(argc, argv, "KEYFADE_ROUNDTRIP_BUS");
  QCoreApplication app(argc, argv);
  RegisterDBusTypes();
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::vector<double> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
  if (sizes.empty()) sizes = {2, 12, 24};
  QTemporaryDir folder;
  try {
    for (const double megapixels : sizes) RunSize(megapixels, repetitions, folder.path());
  } catch (const Failure& failure) {
    std::fprintf(stderr, "roundtrip_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
