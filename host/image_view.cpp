#include "host/image_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "host/host_document.h"
#include "host/selection_outline.h"

namespace keyfade {
namespace {

QBrush Checkerboard() {
  constexpr int kSquare = 8;
  QPixmap tile(2 * kSquare, 2 * kSquare);
  tile.fill(QColor(0xcc, 0xcc, 0xcc));
  QPainter painter(&tile);
  painter.fillRect(0, 0, kSquare, kSquare, QColor(0x99, 0x99, 0x99));
  painter.fillRect(kSquare, kSquare, kSquare, kSquare, QColor(0x99, 0x99, 0x99));
  return QBrush(tile);
}

// The image index under the centre of view index v.
int SourceIndex(int v, double zoom, int extent) {
  return std::clamp(static_cast<int>(std::floor((v + 0.5) / zoom)), 0, extent - 1);
}

}  // namespace

ImageView::ImageView(const HostDocument& document, QWidget* parent)
    : QWidget(parent), document_(document), checkerboard_(Checkerboard()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&document_, &HostDocument::imageReplaced, this, &ImageView::imageReplaced);
  connect(&document_, &HostDocument::alphaShownChanged, this, qOverload<>(&QWidget::update));
  connect(&document_, &HostDocument::outlineRebuildRequested, this, &ImageView::rebuildOutline);
  // A refresh is drawn before the call returns, so the caller knows the image is on screen.
  connect(&document_, &HostDocument::refreshRequested, this, qOverload<>(&QWidget::repaint));
  antsTimer_.setInterval(150);
  connect(&antsTimer_, &QTimer::timeout, this, &ImageView::stepAnts);
  fitSize();
}

void ImageView::setZoom(double zoom) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  outlineStale_ = true;
  fitSize();
  update();
  emit zoomChanged(zoom_);
}

void ImageView::setMaskShown(bool shown) {
  maskShown_ = shown;
  update();
}

void ImageView::imageReplaced() {
  outline_.clear();
  outlineStale_ = true;
  antsTimer_.stop();
  fitSize();
  update();
}

void ImageView::fitSize() {
  const HostImage& image = document_.image();
  resize(image.empty() ? QSize(480, 320) : ViewSize(image.image().size(), zoom_));
}

QRect ImageView::visibleArea() const {
  const QRect visible = visibleRegion().boundingRect();
  return visible.isEmpty() ? rect() : visible;
}

void ImageView::rebuildOutline() {
  buildOutline(visibleArea());
  update(outlineArea_);
}

void ImageView::buildOutline(const QRect& area) {
  outlineArea_ = area & QRect(QPoint(0, 0), ViewSize(document_.image().image().size(), zoom_));
  outlineZoom_ = zoom_;
  outline_ = SelectionOutline(document_.image().image(), zoom_, outlineArea_);
  outlineStale_ = false;
  antsDrawnPhase_ = -1;
  if (ants_.size() != outlineArea_.size()) ants_ = QImage(outlineArea_.size(), QImage::Format_ARGB32_Premultiplied);
  ants_.fill(Qt::transparent);
  if (outline_.empty()) antsTimer_.stop();
  else if (!antsTimer_.isActive()) antsTimer_.start();
}

void ImageView::stepAnts() {
  antsPhase_ = (antsPhase_ + 1) % 8;
  update(outlineArea_ & visibleArea());
}

void ImageView::paintAnts(QPainter& painter, const QRect& target) {
  if (outlineStale_ || outlineZoom_ != zoom_ || !outlineArea_.contains(target)) {
    buildOutline(visibleArea() | target);
  }
  if (outline_.empty()) return;
  if (antsDrawnPhase_ != antsPhase_) {
    // Stripes of four pixels along the diagonal, moving one pixel per step.
    const QPoint origin = outlineArea_.topLeft();
    for (const QPoint& p : outline_) {
      const bool dark = ((p.x() + p.y() + 8 - antsPhase_) / 4) % 2 == 0;
      reinterpret_cast<QRgb*>(ants_.scanLine(p.y() - origin.y()))[p.x() - origin.x()] =
          dark ? 0xff000000u : 0xffffffffu;
    }
    antsDrawnPhase_ = antsPhase_;
  }
  painter.drawImage(outlineArea_.topLeft(), ants_);
}

void ImageView::drawMask(QPainter& painter, const QRect& target) {
  const QImage& image = document_.image().image();
  QImage mask(target.size(), QImage::Format_Grayscale8);
  std::vector<int> columns(target.width());
  for (int i = 0; i < target.width(); ++i) columns[i] = 4 * SourceIndex(target.left() + i, zoom_, image.width()) + 3;
  for (int r = 0; r < target.height(); ++r) {
    const uchar* line = image.constScanLine(SourceIndex(target.top() + r, zoom_, image.height()));
    uchar* out = mask.scanLine(r);
    for (int i = 0; i < target.width(); ++i) out[i] = line[columns[i]];
  }
  painter.drawImage(target.topLeft(), mask);
}

void ImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect();
  const HostImage& image = document_.image();
  painter.fillRect(exposed, palette().dark());
  if (image.empty()) {
    painter.setPen(palette().color(QPalette::BrightText));
    painter.drawText(rect(), Qt::AlignCenter, tr("File \u2192 Open\u2026 opens an image"));
    return;
  }
  const QRect target = exposed & QRect(QPoint(0, 0), ViewSize(image.image().size(), zoom_));
  if (target.isEmpty()) return;
  if (maskShown_) {
    drawMask(painter, target);
  } else {
    const QImage& rgba = image.image();
    const QRectF source(target.x() / zoom_, target.y() / zoom_, target.width() / zoom_, target.height() / zoom_);
    if (document_.alphaShown()) {
      painter.fillRect(target, checkerboard_);
      painter.drawImage(QRectF(target), rgba, source);
    } else {
      // The same bytes read as RGBX: the alpha byte is ignored, nothing is copied.
      const QImage opaque(rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine(), QImage::Format_RGBX8888);
      painter.drawImage(QRectF(target), opaque, source);
    }
  }
  if (document_.outlineShown()) paintAnts(painter, target);
}

void ImageView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
    event->ignore();  // the scroll area scrolls
    return;
  }
  setZoom(zoom_ * (event->angleDelta().y() > 0 ? std::sqrt(2.0) : 1 / std::sqrt(2.0)));
  event->accept();
}

}  // namespace keyfade
