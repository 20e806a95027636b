// How much a 24-megapixel plane costs over the bus, as multiples of one memcpy of the plane
// measured in the same run. Both ends are in this process on one thread, as a call is
// serial anyway: the time is the filter's part and the host's part together.
// Run: dbus-run-session -- build/bin/plane_transfer_bench [columns rows]

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/bus_names.h"
#include "platform/dbus/dbus_host_automation.h"
#include "platform/dbus/dbus_types.h"
#include "platform/memfd_plane.h"
#include "tests/platform/scripted_peer.h"

namespace keyfade {
namespace {

constexpr int kRuns = 15;

double MedianMs(const std::function<void()>& work) {
  std::vector<double> times;
  work();  // warm up: first touches of the pages
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int Run(std::uint32_t columns, std::uint32_t rows) {
  const std::size_t size = std::size_t{columns} * rows;
  ScriptedPeer peer(QStringLiteral("bench-host"));
  // The host's side: one write-sealed memfd served again and again, and a buffer of its own
  // that every received plane is copied into, as a host takes a plane.
  ChannelPlane served = NewMemfdPlane(columns, rows);
  std::memset(served.data(), 0x5A, size);
  QDBusUnixFileDescriptor servedFd;
  servedFd.giveFileDescriptor(SealedCopyOf(served));
  std::vector<std::uint8_t> hostCopy(size);
  peer.On(QStringLiteral("Pim_GetABuffer"),
          [&](const QDBusMessage& call, const QDBusConnection& connection) {
            PlaneHandle handle{columns, rows, servedFd};
            connection.send(call.createReply(QVariant::fromValue(handle)));
          });
  peer.On(QStringLiteral("Pim_Setabuffer"),
          [&](const QDBusMessage& call, const QDBusConnection& connection) {
            const PlaneHandle handle = qdbus_cast<PlaneHandle>(call.arguments().constFirst());
            MappedPlane mapped(handle.columns, handle.rows, handle.fd.fileDescriptor());
            std::memcpy(hostCopy.data(), mapped.data(), mapped.size());
            connection.send(call.createReply());
          });
  if (!WaitFor([&] {
        return QDBusConnection::sessionBus()
            .interface()
            ->isServiceRegistered(QString::fromLatin1(kHostServiceName))
            .value();
      })) {
    std::fprintf(stderr, "the bench host did not appear on the bus\n");
    return 1;
  }
  const auto host = DBusHostAutomation::Attach(QDBusConnection::sessionBus());

  std::vector<std::uint8_t> from(size, 1), to(size);
  const double copy = MedianMs([&] { std::memcpy(to.data(), from.data(), size); });
  ChannelPlane own = NewMemfdPlane(columns, rows);
  ChannelPlane heap(columns, rows);
  struct Row {
    const char* what;
    double ms;
  };
  const Row results[] = {
      {"memcpy of one plane (baseline)", copy},
      {"fetch (map the host's memfd, copy into a new memfd)",
       MedianMs([&] { host->FetchPlane("Pim_GetABuffer", columns, rows); })},
      {"send own memfd as it is (host maps and copies)", MedianMs([&] {
         own.data()[0] ^= 1;  // rewritten in place, as every pass does
         host->SendPlane("Pim_Setabuffer", own);
       })},
      {"send heap plane as a new sealed copy (host maps and copies)",
       MedianMs([&] { host->SendPlane("Pim_Setabuffer", heap); })},
  };
  std::printf("plane %u x %u = %.1f MB, median of %d runs\n", columns, rows, size / 1e6, kRuns);
  for (const Row& row : results)
    std::printf("%-62s %8.2f ms  %5.1fx\n", row.what, row.ms, row.ms / copy);
  return 0;
}

}  // namespace
}  // namespace keyfade

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  keyfade::RegisterDBusTypes();
  const std::uint32_t columns = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 6000;
  const std::uint32_t rows = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 4000;
  return keyfade::Run(columns, rows);
}
