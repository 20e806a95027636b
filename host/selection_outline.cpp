#include "host/selection_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace keyfade {
namespace {

// The image index under the centre of each view index in [first, first + count); -1 beyond
// the view.
std::vector<int> SourceIndices(int first, int count, int viewExtent, int imageExtent, double zoom) {
  std::vector<int> indices(count, -1);
  for (int i = 0; i < count; ++i) {
    const int v = first + i;
    if (v < 0 || v >= viewExtent) continue;
    const int source = static_cast<int>(std::floor((v + 0.5) / zoom));
    indices[i] = std::clamp(source, 0, imageExtent - 1);
  }
  return indices;
}

}  // namespace

QSize ViewSize(const QSize& image, double zoom) {
  return QSize(static_cast<int>(std::ceil(image.width() * zoom - 1e-9)),
               static_cast<int>(std::ceil(image.height() * zoom - 1e-9)));
}

std::vector<QPoint> SelectionOutline(const QImage& image, double zoom, const QRect& area) {
  std::vector<QPoint> outline;
  if (image.isNull() || area.isEmpty() || zoom <= 0) return outline;
  const QSize view = ViewSize(image.size(), zoom);
  const QRect clipped = area & QRect(QPoint(0, 0), view);
  if (clipped.isEmpty()) return outline;

  // Masks of one row each, one column of margin either side.
  const int width = clipped.width() + 2;
  const std::vector<int> columns = SourceIndices(clipped.left() - 1, width, view.width(), image.width(), zoom);
  const std::vector<int> rows = SourceIndices(clipped.top() - 1, clipped.height() + 2, view.height(), image.height(), zoom);
  auto fill = [&](std::vector<std::uint8_t>& mask, int rowIndex) {
    const int source = rows[rowIndex];
    if (source < 0) {
      std::fill(mask.begin(), mask.end(), 0);
      return;
    }
    const std::uint8_t* line = image.constScanLine(source);
    for (int i = 0; i < width; ++i) mask[i] = columns[i] >= 0 && line[4 * columns[i] + 3] >= kSelectedAlpha;
  };
  std::vector<std::uint8_t> above(width), here(width), below(width);
  fill(above, 0);
  fill(here, 1);
  for (int r = 0; r < clipped.height(); ++r) {
    fill(below, r + 2);
    for (int i = 1; i + 1 < width; ++i) {
      if (here[i] && !(here[i - 1] && here[i + 1] && above[i] && below[i])) {
        outline.emplace_back(clipped.left() + i - 1, clipped.top() + r);
      }
    }
    std::swap(above, here);
    std::swap(here, below);
  }
  return outline;
}

}  // namespace keyfade
