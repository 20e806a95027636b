#pragma once
// The selection outline at the resolution at which it is shown. The selection is the set
// of pixels whose alpha is at least 128; the view shows the image scaled by `zoom`, each
// view pixel showing the image pixel under its centre (nearest neighbour, as the painter
// draws it). The outline is the view pixels inside the selection with a 4-neighbour outside
// it; everything beyond the image counts as outside, so a full selection is outlined along
// the image's edge. Its cost follows the view's pixels, not the image's.

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "host/host_image.h"

namespace keyfade {

inline constexpr int kSelectedAlpha = 128;

// The size of the view of `image` at `zoom` (> 0).
QSize ViewSize(const QSize& image, double zoom);

// The image index under the centre of view index `v` (0 <= v < the view's extent).
int SourceIndex(int v, double zoom, int imageExtent);

struct OutlineMask {
  QRect area;                      // view coordinates, within the view
  std::vector<std::uint8_t> bits;  // area.width() bytes per row: 1 on the outline, else 0
  std::size_t count = 0;           // pixels on the outline
  bool at(int x, int y) const {
    return bits[std::size_t(y - area.top()) * area.width() + (x - area.left())] != 0;
  }
};

// The alpha under each view pixel of `area` (clipped to the view) and of a margin of one
// pixel around it, 0 beyond the view: what the outline and the view's composing both read.
struct ViewAlpha {
  QRect area;                       // view coordinates, within the view
  std::vector<std::uint8_t> bytes;  // (area.height() + 2) rows of stride() bytes, margin first
  int stride() const { return area.width() + 2; }
  // Row `r` of the area (0 = its top), from its left edge.
  const std::uint8_t* row(int r) const { return bytes.data() + std::size_t(r + 1) * stride() + 1; }
};

ViewAlpha GatherViewAlpha(const HostImage& image, double zoom, const QRect& area);

OutlineMask SelectionOutline(const ViewAlpha& alpha);
// The outline within `area` (clipped to the view), from the image's alpha plane.
OutlineMask SelectionOutline(const HostImage& image, double zoom, const QRect& area);
// The same from the alpha bytes of an RGBA8888 image.
OutlineMask SelectionOutline(const QImage& image, double zoom, const QRect& area);

}  // namespace keyfade
