/*
 * Finds the outline in two passes: Gather samples the alpha under each view pixel and a one-pixel
 * margin into a packed buffer, then SelectionOutline compares each sample with its four neighbours
 * there. The margin lets the second pass read neighbours without bounds checks. The image
 * overloads differ in the strides they hand to Gather. Both passes split their rows with
 * ForEachRowPiece, each piece writing only its own rows.
 */
#include "host/selection_outline.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "host/worker_threads.h"

namespace keyfade {

QSize ViewSize(const QSize& image, double zoom) {
  // The 1e-9 absorbs rounding: 100 * 1.1 comes out just above 110, and ceil alone would make it
  // 111.
  return QSize(static_cast<int>(std::ceil(image.width() * zoom - 1e-9)),
               static_cast<int>(std::ceil(image.height() * zoom - 1e-9)));
}

int SourceIndex(int v, double zoom, int imageExtent) {
  // At zoom 2, v = 3 gives 3.5 / 2 = 1.75, so index 1. The clamp catches the margin's v = -1 and a
  // partly covered last pixel: extent 3 at zoom 0.5 has v = 1 landing on 3, held to 2.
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

ViewAlpha Gather(const AlphaBytes& alpha, double zoom, const QRect& area) {
  ViewAlpha gathered;
  if (alpha.size.isEmpty() || zoom <= 0) return gathered;
  const QSize view = ViewSize(alpha.size, zoom);
  gathered.area = area & QRect(QPoint(0, 0), view);
  if (gathered.area.isEmpty()) return gathered;
  const QRect& a = gathered.area;

  const int width = gathered.stride();
  const int height = a.height() + 2;
  std::vector<qsizetype> offsets(width);
  for (int i = 0; i < width; ++i)
    offsets[i] =
        qsizetype{alpha.pixelStride} * SourceIndex(a.left() - 1 + i, zoom, alpha.size.width());
  // Where the area is clipped inside the view, the margin keeps real alpha, so the cut itself
  // draws no outline.
  const bool leftInView = a.left() > 0;
  const bool rightInView = a.right() + 1 < view.width();
  gathered.bytes.assign(std::size_t(width) * height, 0);
  ForEachRowPiece(height, width, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t r = first; r < end; ++r) {
      const int v = a.top() - 1 + int(r);
      // Margin rows beyond the view keep the zeros from assign.
      if (v < 0 || v >= view.height()) continue;
      const std::uint8_t* line =
          alpha.first + SourceIndex(v, zoom, alpha.size.height()) * alpha.rowStride;
      std::uint8_t* out = gathered.bytes.data() + std::size_t(r) * width;
      for (int i = 0; i < width; ++i) out[i] = line[offsets[i]];
      if (!leftInView) out[0] = 0;
      if (!rightInView) out[width - 1] = 0;
    }
  });
  return gathered;
}

}  // namespace

ViewAlpha GatherViewAlpha(const HostImage& image, double zoom, const QRect& area) {
  return Gather({image.alphaPlane(), image.width(), 1, QSize(image.width(), image.height())}, zoom,
                area);
}

OutlineMask SelectionOutline(const ViewAlpha& alpha) {
  OutlineMask outline;
  outline.area = alpha.area;
  if (alpha.area.isEmpty()) return outline;
  const QRect& a = alpha.area;
  const int width = alpha.stride();
  outline.bits.assign(std::size_t(a.width()) * a.height(), 0);
  std::atomic<std::size_t> count{0};
  ForEachRowPiece(a.height(), a.width(), [&](std::int64_t first, std::int64_t end) {
    // Summed locally so that threads touch the shared atomic once per piece, not per pixel.
    std::size_t counted = 0;
    for (std::int64_t r = first; r < end; ++r) {
      const std::uint8_t* above = alpha.bytes.data() + std::size_t(r) * width + 1;
      const std::uint8_t* here = above + width;
      const std::uint8_t* below = here + width;
      std::uint8_t* out = outline.bits.data() + std::size_t(r) * a.width();
      for (int i = 0; i < a.width(); ++i) {
        const auto in = [](std::uint8_t value) { return std::uint8_t(value >= kSelectedAlpha); };
        // With all four neighbours selected this is 1 & ~1 = 0; with one outside, 1 & ~0 & 1 = 1.
        const std::uint8_t bit =
            in(here[i]) & ~(in(here[i - 1]) & in(here[i + 1]) & in(above[i]) & in(below[i])) & 1;
        out[i] = bit;
        counted += bit;
      }
    }
    count += counted;
  });
  outline.count = count;
  return outline;
}

OutlineMask SelectionOutline(const HostImage& image, double zoom, const QRect& area) {
  return SelectionOutline(GatherViewAlpha(image, zoom, area));
}

OutlineMask SelectionOutline(const QImage& image, double zoom, const QRect& area) {
  if (image.format() != QImage::Format_RGBA8888)
    return SelectionOutline(HostImage(image), zoom, area);
  return SelectionOutline(
      Gather({image.constBits() + 3, image.bytesPerLine(), 4, image.size()}, zoom, area));
}

}  // namespace keyfade
