/*
 * Cuts a layer's rows into strips with a margin to read around them, and passes RGBA blocks to the
 * engine's keyer.
 */
#include "gimp/rgba_keyer.h"

#include <algorithm>

namespace keyfade::gimp {

// Clipped at the layer's edges: rows 0 to 63 with a halo of 10 in 100 rows give 0 to 73.
Span WithHalo(const Span& core, std::int32_t halo, std::int32_t total) {
  const std::int32_t first = std::max(0, core.first - halo);
  const std::int32_t end = std::min(total, core.first + core.count + halo);
  return Span{first, std::max(0, end - first)};
}

std::vector<Strip> PlanStrips(const Span& rows, std::int32_t halo, std::int32_t total,
                              std::int32_t stripRows, bool whole) {
  std::vector<Strip> strips;
  if (rows.count <= 0 || stripRows <= 0) return strips;
  const std::int32_t end = rows.first + rows.count;
  const std::int32_t step = whole ? rows.count : stripRows;
  // Rounding down aligns the cuts: rows 100 to 299 in strips of 64 start at 64, and the first core
  // is trimmed to 100 to 127.
  for (std::int32_t top = whole ? rows.first : rows.first / stripRows * stripRows; top < end;
       top += step) {
    const std::int32_t coreTop = std::max(top, rows.first);
    const Span core{coreTop, std::min(top + step, end) - coreTop};
    strips.push_back(Strip{core, WithHalo(core, halo, total)});
  }
  return strips;
}

void RgbaKeyer::Key(const KeyRequest& request, std::uint8_t* rgba, std::int32_t columns,
                    std::int32_t rows, std::ptrdiff_t stride, int threads) {
  keyer_.Key(request, PixelImage{rgba, columns, rows, stride, kRgbaLayout}, threads);
}

}  // namespace keyfade::gimp
