/*
 * Rejects bounds whose planes would exceed the image memory budget, throwing a Failure that names
 * the size, the need and the limit.
 */
#include "hostlink/plane_budget.h"

#include <QString>

#include "keying/channel_plane.h"
#include "platform/failure.h"
#include "platform/memory_budget.h"

namespace keyfade {

void CheckPlanesFit(std::int32_t maxX, std::int32_t maxY) {
  const std::uint64_t columns = static_cast<std::uint64_t>(ExtentOfBound(maxX));
  const std::uint64_t rows = static_cast<std::uint64_t>(ExtentOfBound(maxY));
  // Both are at most 2^31, so the product (2^62) fits 64 bits; kPlanesHeld times it may not.
  const std::uint64_t planeBytes = columns * rows;
  const std::uint64_t budget = ImageMemoryBudgetBytes();
  // Dividing the budget avoids overflow, as 8 * 2^62 needs more than 64 bits. Rounding down loses
  // nothing: with a budget of 17, 17 / 8 = 2, and 3 bytes per plane would need 24.
  if (planeBytes > budget / kPlanesHeld) {
    const unsigned __int128 needed = static_cast<unsigned __int128>(planeBytes) * kPlanesHeld;
    // Capped for the message, where a plain cast would wrap to a small number.
    const std::uint64_t shownNeed =
        needed > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(needed);
    throw Failure(failure::kOutOfMemory,
                  QStringLiteral("an image of %1 x %2 pixels is too large: its planes need %3, "
                                 "more than this machine's limit of %4 for one image")
                      .arg(columns)
                      .arg(rows)
                      .arg(ByteSizeText(shownNeed), ByteSizeText(budget)));
  }
}

}  // namespace keyfade
