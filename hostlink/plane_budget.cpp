#include "hostlink/plane_budget.h"

#include <sys/sysinfo.h>

#include <QString>

#include "keying/channel_plane.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

// Memory and swap of this machine in bytes, or the largest value when it cannot be told
// (the allocation itself then decides).
std::uint64_t MemoryAndSwap() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return UINT64_MAX;
  const unsigned __int128 total =
      (static_cast<unsigned __int128>(info.totalram) + info.totalswap) * info.mem_unit;
  return total > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(total);
}

}  // namespace

void CheckPlanesFit(std::int32_t maxX, std::int32_t maxY) {
  const std::uint64_t columns = static_cast<std::uint64_t>(ExtentOfBound(maxX));
  const std::uint64_t rows = static_cast<std::uint64_t>(ExtentOfBound(maxY));
  // Both are at most 2^31, so the product (2^62) fits 64 bits; kPlanesHeld times it may not.
  const std::uint64_t planeBytes = columns * rows;
  if (planeBytes > MemoryAndSwap() / kPlanesHeld) {
    const unsigned __int128 needed = static_cast<unsigned __int128>(planeBytes) * kPlanesHeld;
    throw Failure(failure::kOutOfMemory,
                  QStringLiteral("an image of %1 x %2 pixels is too large: its planes need %3 bytes, more than this machine has")
                      .arg(columns).arg(rows).arg(QString::number(static_cast<double>(needed), 'g', 3)));
  }
}

}  // namespace keyfade
