#pragma once
// The selection outline at the resolution at which it is shown. The selection is the set
// of pixels whose alpha is at least 128; the view shows the image scaled by `zoom`, each
// view pixel showing the image pixel under its centre (nearest neighbour, as the painter
// draws it). The outline is the view pixels inside the selection with a 4-neighbour outside
// it; everything beyond the image counts as outside, so a full selection is outlined along
// the image's edge. Its cost follows the view's pixels, not the image's.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

namespace keyfade {

inline constexpr int kSelectedAlpha = 128;

// The size of the view of `image` at `zoom` (> 0).
QSize ViewSize(const QSize& image, double zoom);

// The outline's pixels within `area` (view coordinates), row by row. `image` is RGBA8888.
std::vector<QPoint> SelectionOutline(const QImage& image, double zoom, const QRect& area);

}  // namespace keyfade
