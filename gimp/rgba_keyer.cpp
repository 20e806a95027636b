#include "gimp/rgba_keyer.h"

#include <algorithm>

namespace keyfade::gimp {

Span WithHalo(const Span& core, std::int32_t halo, std::int32_t total) {
  const std::int32_t first = std::max(0, core.first - halo);
  const std::int32_t end = std::min(total, core.first + core.count + halo);
  return Span{first, std::max(0, end - first)};
}

void RgbaKeyer::Key(const KeyRequest& request, std::uint8_t* rgba, std::int32_t columns,
                    std::int32_t rows, std::ptrdiff_t stride) {
  keyer_.Key(request, PixelImage{rgba, columns, rows, stride, kRgbaLayout});
}

}  // namespace keyfade::gimp
