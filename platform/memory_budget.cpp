/*
 * Derives what one image may take from the memory sysinfo reports, passing UINT64_MAX through
 * unhalved as the mark for unknown. Also words byte counts for people, in units of 1024.
 */
#include "platform/memory_budget.h"

#include <sys/sysinfo.h>

namespace keyfade {

std::uint64_t PhysicalMemoryBytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return UINT64_MAX;
  // totalram counts blocks of mem_unit bytes; 128 bits keep the product from wrapping.
  const unsigned __int128 total = static_cast<unsigned __int128>(info.totalram) * info.mem_unit;
  return total > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(total);
}

std::uint64_t ImageMemoryBudgetBytes() {
  const std::uint64_t physical = PhysicalMemoryBytes();
  return physical == UINT64_MAX ? UINT64_MAX : physical / 2;
}

QString ByteSizeText(std::uint64_t bytes) {
  constexpr double kMega = 1024.0 * 1024.0;
  constexpr double kGiga = kMega * 1024.0;
  const double value = static_cast<double>(bytes);
  if (value >= kGiga) return QStringLiteral("%1 GB").arg(value / kGiga, 0, 'f', 1);
  if (value >= kMega) return QStringLiteral("%1 MB").arg(value / kMega, 0, 'f', 0);
  return QStringLiteral("%1 KB").arg((value + 1023.0) / 1024.0, 0, 'f', 0);
}

}  // namespace keyfade
