#include "host/selection_outline.h"

#include "host/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace keyfade {

QSize ViewSize(const QSize& image, double zoom) {
  return QSize(static_cast<int>(std::ceil(image.width() * zoom - 1e-9)),
               static_cast<int>(std::ceil(image.height() * zoom - 1e-9)));
}

int SourceIndex(int v, double zoom, int imageExtent) {
  return std::clamp(static_cast<int>(std::floor((v + 0.5) / zoom)), 0, imageExtent - 1);
}

namespace {

// Where the alpha bytes lie: row y, column x at first[y * rowStride + x * pixelStride].
struct AlphaBytes {
  const std::uint8_t* first = nullptr;
  qsizetype rowStride = 0;
  int pixelStride = 1;
  QSize size;
};

OutlineMask Outline(const AlphaBytes& alpha, double zoom, const QRect& area) {
  OutlineMask outline;
  if (alpha.size.isEmpty() || zoom <= 0) return outline;
  const QSize view = ViewSize(alpha.size, zoom);
  outline.area = area & QRect(QPoint(0, 0), view);
  if (outline.area.isEmpty()) return outline;
  const QRect& a = outline.area;

  // The selection over the area and a margin of one pixel; nothing is selected beyond the view.
  const int width = a.width() + 2;
  const int height = a.height() + 2;
  std::vector<qsizetype> offsets(width);
  for (int i = 0; i < width; ++i) offsets[i] = qsizetype{alpha.pixelStride} * SourceIndex(a.left() - 1 + i, zoom, alpha.size.width());
  const bool leftInView = a.left() > 0;
  const bool rightInView = a.right() + 1 < view.width();
  std::vector<std::uint8_t> selected(std::size_t(width) * height, 0);
  ForEachRowPiece(height, width, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t r = first; r < end; ++r) {
      const int v = a.top() - 1 + int(r);
      if (v < 0 || v >= view.height()) continue;
      const std::uint8_t* line = alpha.first + SourceIndex(v, zoom, alpha.size.height()) * alpha.rowStride;
      std::uint8_t* out = selected.data() + std::size_t(r) * width;
      for (int i = 0; i < width; ++i) out[i] = line[offsets[i]] >= kSelectedAlpha;
      if (!leftInView) out[0] = 0;
      if (!rightInView) out[width - 1] = 0;
    }
  });

  outline.bits.assign(std::size_t(a.width()) * a.height(), 0);
  std::atomic<std::size_t> count{0};
  ForEachRowPiece(a.height(), a.width(), [&](std::int64_t first, std::int64_t end) {
    std::size_t counted = 0;
    for (std::int64_t r = first; r < end; ++r) {
      const std::uint8_t* above = selected.data() + std::size_t(r) * width + 1;
      const std::uint8_t* here = above + width;
      const std::uint8_t* below = here + width;
      std::uint8_t* out = outline.bits.data() + std::size_t(r) * a.width();
      for (int i = 0; i < a.width(); ++i) {
        const std::uint8_t bit = here[i] & ~(here[i - 1] & here[i + 1] & above[i] & below[i]) & 1;
        out[i] = bit;
        counted += bit;
      }
    }
    count += counted;
  });
  outline.count = count;
  return outline;
}

}  // namespace

OutlineMask SelectionOutline(const HostImage& image, double zoom, const QRect& area) {
  return Outline({image.alphaPlane(), image.width(), 1, QSize(image.width(), image.height())}, zoom, area);
}

OutlineMask SelectionOutline(const QImage& image, double zoom, const QRect& area) {
  if (image.format() != QImage::Format_RGBA8888) return SelectionOutline(HostImage(image), zoom, area);
  return Outline({image.constBits() + 3, image.bytesPerLine(), 4, image.size()}, zoom, area);
}

}  // namespace keyfade
