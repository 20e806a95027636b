/*
 * Draws the document's image at the current zoom through caches that cover area_, the composed
 * part of the view: sampled colours and alpha, the outline mask, and the frame made from them.
 * Document signals and setters mark caches stale and ask for an update. paintEvent then settles
 * area_, rebuilds the outline, composes the frame and recolours the ants, in that order, because
 * each step reads what the earlier ones left. A timer moves the ants while there is an outline to
 * move.
 */
#include "host/image_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host_document.h"
#include "host/worker_threads.h"

namespace keyfade {
namespace {

constexpr int kCheckerShift = 3;  // squares of 8 view pixels
constexpr std::uint32_t kCheckerDark = 0x99;
constexpr std::uint32_t kCheckerLight = 0xcc;

// Zoom steps that read as round percentages, from kMinZoom to kMaxZoom.
constexpr double kZoomSteps[] = {1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12,
                                 1.0 / 8,  1.0 / 6,  1.0 / 4,  1.0 / 3,  1.0 / 2,  2.0 / 3,
                                 1,        1.5,      2,        3,        4,        6,
                                 8,        12,       16,       24,       32};
// Relative slack, so that a zoom a rounding error away from a step counts as being on it and the
// next step is a visible change.
constexpr double kStepTolerance = 1e-6;

// Exact round(c / 255) for c in 0..255 * 255.
inline std::uint32_t DivideBy255(std::uint32_t c) { return (c + 128 + ((c + 128) >> 8)) >> 8; }

}  // namespace

ImageView::ImageView(const HostDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&document_, &HostDocument::imageReplaced, this, &ImageView::ImageReplaced);
  connect(&document_, &HostDocument::alphaShownChanged, this, &ImageView::ImageChanged);
  connect(&document_, &HostDocument::outlineRebuildRequested, this, &ImageView::RebuildOutline);
  // A refresh is drawn before the call returns, so the caller knows the image is on screen.
  connect(&document_, &HostDocument::refreshRequested, this, [this] {
    frameStale_ = true;
    repaint();
  });
  antsTimer_.setInterval(150);
  connect(&antsTimer_, &QTimer::timeout, this, &ImageView::StepAnts);
  ImageReplaced();
}

QRect ImageView::ViewRect() const {
  const HostImage& image = document_.image();
  return image.empty() ? QRect()
                       : QRect(QPoint(0, 0), ViewSize(QSize(image.width(), image.height()), zoom_));
}

QRect ImageView::VisibleArea() const { return visibleRegion().boundingRect() & ViewRect(); }

void ImageView::SetZoom(double zoom) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  // An empty area_ contains no exposed rectangle, so the next paint composes afresh. The resize
  // has to follow the new zoom_, which ViewRect reads.
  area_ = QRect();
  resize(ViewRect().size());
  update();
  emit zoomChanged(zoom_);
}

double ImageView::NextZoomStep(double zoom) {
  for (double step : kZoomSteps) {
    // At a zoom of 1/3 the tolerance passes over 1/3 itself and 1/2 is returned; 0.4, between two
    // steps, gives 1/2 as well.
    if (step > zoom * (1 + kStepTolerance)) return step;
  }
  return kMaxZoom;
}

double ImageView::PreviousZoomStep(double zoom) {
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
    // The table is read from its large end, so the first match is the nearest smaller step: 0.4
    // gives 1/3 and 1 gives 2/3.
    if (*it < zoom * (1 - kStepTolerance)) return *it;
  }
  return kMinZoom;
}

QString ImageView::ZoomText(double zoom) {
  const double percent = zoom * 100;
  // From here on the text is a whole number, because 'g' with three digits would show 1600 as
  // 1.6e+03. Below it, 1/3 reads 33.3 and 1/64 reads 1.56.
  if (percent >= 99.95) return QStringLiteral("%1 %").arg(std::round(percent), 0, 'f', 0);
  return QStringLiteral("%1 %").arg(percent, 0, 'g', 3);
}

void ImageView::ZoomIn() { SetZoom(NextZoomStep(zoom_)); }
void ImageView::ZoomOut() { SetZoom(PreviousZoomStep(zoom_)); }

void ImageView::SetOutlineEnabled(bool enabled) {
  if (enabled == outlineEnabled_) return;
  outlineEnabled_ = enabled;
  outlineStale_ = true;
  // Ants are painted into the frame itself, so taking them away needs a recomposed frame. When
  // they are turned on, the timer starts from BuildOutline.
  frameStale_ = true;
  if (!enabled) antsTimer_.stop();
  update();
}

bool ImageView::AntsShown() const {
  return outlineEnabled_ && document_.outlineShown() && !document_.image().AlphaOpaque();
}

void ImageView::SetMaskShown(bool shown) {
  maskShown_ = shown;
  ImageChanged();
}

void ImageView::ImageReplaced() {
  outline_ = OutlineMask();
  // Dropping area_ is enough to renew every cache: the next Cover that needs pixels zeroes the
  // version numbers and sets both stale flags.
  area_ = QRect();
  antsTimer_.stop();
  resize(document_.image().empty() ? QSize(480, 320) : ViewRect().size());
  update();
}

void ImageView::ImageChanged() {
  frameStale_ = true;
  update();
}

void ImageView::Cover(const QRect& needed) {
  if (areaZoom_ == zoom_ && area_.contains(needed)) return;
  // When a scroll by 10 pixels exposes a strip 10 pixels wide, area_ becomes the whole visible
  // part and not just the strip, so later paints at this position pass the test above.
  area_ = (VisibleArea() | needed) & ViewRect();
  areaZoom_ = zoom_;
  // A moved area of the same size would pass the size check in ComposeFrame; version 0, which
  // stands for no contents, forces new sampling.
  coloursVersion_ = alphaVersion_ = 0;
  frameStale_ = true;
  outlineStale_ = true;
}

void ImageView::RebuildOutline() {
  if (!AntsShown()) {
    // Ants drawn before (a selection since undone, say) leave the frame.
    if (antsTimer_.isActive() || outline_.count != 0) {
      antsTimer_.stop();
      outline_ = OutlineMask();
      frameStale_ = true;
      update();
    }
    return;
  }
  const QRect visible = VisibleArea();
  if (visible.isEmpty()) {
    // Hidden: the next paint builds it, for what it shows.
    outlineStale_ = frameStale_ = true;
    return;
  }
  Cover(visible);
  BuildOutline();
  update(area_);
}

void ImageView::GatherAlpha() {
  const HostImage& held = document_.image();
  if (alphaVersion_ == held.alphaVersion() && alpha_.area == area_) return;
  alpha_ = GatherViewAlpha(held, zoom_, area_);
  alphaVersion_ = held.alphaVersion();
}

void ImageView::BuildOutline() {
  GatherAlpha();
  outline_ = SelectionOutline(alpha_);
  outlineStale_ = false;
  frameStale_ = true;  // the old ants are in the frame
  if (outline_.count == 0)
    antsTimer_.stop();
  else if (!antsTimer_.isActive())
    antsTimer_.start();
}

void ImageView::StepAnts() {
  // Eight phases are one full period of the pattern: a dark and a light stripe of four pixels
  // each.
  antsPhase_ = (antsPhase_ + 1) % 8;
  // Neither stale flag is set, so the paint that follows recolours the ants over the existing
  // frame.
  update(area_ & VisibleArea());
}

std::vector<int> ImageView::SourceColumns() const {
  std::vector<int> columns(area_.width());
  const int width = document_.image().width();
  for (int i = 0; i < area_.width(); ++i) columns[i] = SourceIndex(area_.left() + i, zoom_, width);
  return columns;
}

void ImageView::BuildColours() {
  const HostImage& held = document_.image();
  const QImage& image = held.colours();
  if (colours_.size() != area_.size()) colours_ = QImage(area_.size(), QImage::Format_RGB32);
  if (colours_.isNull()) return;  // out of memory
  const std::vector<int> columns = SourceColumns();
  std::uint8_t* bits = colours_.bits();
  const qsizetype stride = colours_.bytesPerLine();
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGBA8888 read as little-endian words");
  ForEachRowPiece(area_.height(), area_.width(), [&](std::int64_t first, std::int64_t end) {
    for (int r = int(first); r < int(end); ++r) {
      const int y = SourceIndex(area_.top() + r, zoom_, image.height());
      const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
      auto* out = reinterpret_cast<std::uint32_t*>(bits + r * stride);
      // Words of RGBA8888 read little-endian: A B G R from the high byte down.
      for (int i = 0; i < area_.width(); ++i) {
        const std::uint32_t p = line[columns[i]];
        // Red and blue change places and alpha becomes opaque: bytes 12 34 56 80 (hex) are read as
        // 0x80563412 and written as 0xff123456.
        out[i] = 0xff000000u | (p & 0xff) << 16 | (p & 0xff00) | ((p >> 16) & 0xff);
      }
    }
  });
  coloursVersion_ = held.coloursVersion();
}

void ImageView::ComposeFrame() {
  const HostImage& held = document_.image();
  if (coloursVersion_ != held.coloursVersion() || colours_.size() != area_.size()) BuildColours();
  if (frame_.size() != area_.size()) frame_ = QImage(area_.size(), QImage::Format_RGB32);
  if (frame_.isNull() || colours_.isNull()) {  // out of memory: nothing is drawn
    // frameStale_ stays set on this path, so the next paint tries again.
    frame_ = QImage();
    return;
  }
  enum class Mode { Opaque, OverCheckerboard, Mask };
  const Mode mode = maskShown_               ? Mode::Mask
                    : document_.alphaShown() ? Mode::OverCheckerboard
                                             : Mode::Opaque;
  if (mode != Mode::Opaque) {
    GatherAlpha();
    if (alpha_.area != area_) {  // never expected: area_ lies within the view
      frame_ = QImage();
      return;
    }
  }
  std::uint8_t* bits = frame_.bits();
  const qsizetype stride = frame_.bytesPerLine();
  const std::uint8_t* colourBits = colours_.constBits();
  const qsizetype colourStride = colours_.bytesPerLine();
  ForEachRowPiece(area_.height(), area_.width(), [&](std::int64_t first, std::int64_t end) {
    const int width = area_.width();
    for (int r = int(first); r < int(end); ++r) {
      const int v = area_.top() + r;
      auto* out = reinterpret_cast<std::uint32_t*>(bits + r * stride);
      const auto* colour = reinterpret_cast<const std::uint32_t*>(colourBits + r * colourStride);
      if (mode == Mode::Opaque) {
        std::memcpy(out, colour, std::size_t(width) * 4);
        continue;
      }
      const std::uint8_t* alpha = alpha_.row(r);
      // Multiplying by 0x010101 copies the alpha into all three colour channels: 0x80 becomes
      // 0x808080.
      if (mode == Mode::Mask) {
#pragma omp simd
        for (int i = 0; i < width; ++i) out[i] = 0xff000000u | std::uint32_t{alpha[i]} * 0x010101u;
        continue;
      }
      const int left = area_.left();
#pragma omp simd
      for (int i = 0; i < width; ++i) {
        const std::uint32_t c = colour[i];
        const std::uint32_t a = alpha[i];
        // left + i and v are view coordinates, so the squares keep their place when area_ moves.
        // View pixel (7, 0) is dark and (8, 0) is light.
        const std::uint32_t grey = ((((left + i) >> kCheckerShift) + (v >> kCheckerShift)) & 1)
                                       ? kCheckerLight
                                       : kCheckerDark;
        // The weights a and 255 - a add up to 255, which keeps each sum within the range
        // DivideBy255 is exact for. Colour 200 at alpha 128 over a dark square: 200 * 128 + 153 *
        // 127 = 45031, which gives 177.
        const std::uint32_t under = grey * (255 - a);
        out[i] = 0xff000000u | DivideBy255(((c >> 16) & 0xff) * a + under) << 16 |
                 DivideBy255(((c >> 8) & 0xff) * a + under) << 8 |
                 DivideBy255((c & 0xff) * a + under);
      }
    }
  });
  frameStale_ = false;
  // The new frame has no ants in it; -1 equals no phase, so paintEvent draws them again.
  antsDrawnPhase_ = -1;
}

void ImageView::DrawAnts() {
  if (outline_.count == 0 || outline_.area != area_) return;
  std::uint8_t* frameBits =
      frame_.bits();  // once: scanLine() from several threads would each detach
  const qsizetype stride = frame_.bytesPerLine();
  ForEachRowPiece(area_.height(), area_.width(), [&](std::int64_t first, std::int64_t end) {
    for (int r = int(first); r < int(end); ++r) {
      const std::uint8_t* bits = outline_.bits.data() + std::size_t(r) * area_.width();
      auto* out = reinterpret_cast<std::uint32_t*>(frameBits + r * stride);
      const int v = area_.top() + r;
      // antsPhase_ is at most 7, so the added 8 keeps the shift positive without changing stripes
      // whose period is 8. In the view's top row at phase 0, pixels 0 to 3 are dark and 4 to 7
      // light.
      const int shift = area_.left() + v + 8 - antsPhase_;
      const int width = area_.width();
      // Every phase paints every outline pixel, so a step needs no recomposing: stripes of
      // four pixels along the diagonal, moving one pixel per step.
#pragma omp simd
      for (int i = 0; i < width; ++i) {
        const std::uint32_t light = ((i + shift) >> 2) & 1;
        const std::uint32_t ant = 0xff000000u | light * 0x00ffffffu;
        // Turns a mask byte of 1 into all ones and 0 into zero, so the next line picks ant or
        // frame without a branch. Any other byte value would mix the two.
        const std::uint32_t on = 0u - std::uint32_t{bits[i]};
        out[i] = (out[i] & ~on) | (ant & on);
      }
    }
  });
  antsDrawnPhase_ = antsPhase_;
}

void ImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect();
  if (document_.image().empty()) {
    painter.fillRect(exposed, palette().dark());
    painter.setPen(palette().color(QPalette::BrightText));
    painter.drawText(rect(), Qt::AlignCenter, tr("File \u2192 Open\u2026 opens an image"));
    return;
  }
  const QRect target = exposed & ViewRect();
  if (target.isEmpty()) return;
  // Cover goes first because it may mark the outline and the frame stale, and BuildOutline marks
  // the frame stale in turn; the tests below depend on this order.
  Cover(target);
  const bool ants = AntsShown();
  if (!ants && antsTimer_.isActive()) antsTimer_.stop();
  if (ants && outlineStale_) BuildOutline();
  if (frameStale_) ComposeFrame();
  if (frame_.isNull()) return;
  if (ants && antsDrawnPhase_ != antsPhase_) {
    DrawAnts();
  }
  painter.drawImage(area_.topLeft(), frame_);
}

void ImageView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
    event->ignore();  // the scroll area scrolls
    return;
  }
  // One zoom step per event, however far the wheel turned.
  if (event->angleDelta().y() > 0)
    ZoomIn();
  else
    ZoomOut();
  event->accept();
}

}  // namespace keyfade
