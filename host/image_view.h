#pragma once
// The image at a zoom: opaque until alpha is switched on, then over a checkerboard; or the
// alpha plane as a greyscale mask. Above it the selection outline as marching ants, built
// for the visible part of the view at the view's resolution, so that neither drawing nor
// the outline costs more than the pixels on screen.

#include <QBrush>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace keyfade {

class HostDocument;

class ImageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinZoom = 1.0 / 64;
  static constexpr double kMaxZoom = 32;

  explicit ImageView(const HostDocument& document, QWidget* parent = nullptr);

  double zoom() const { return zoom_; }
  void setZoom(double zoom);  // clamped to kMinZoom..kMaxZoom
  bool maskShown() const { return maskShown_; }
  void setMaskShown(bool shown);
  // Builds the outline anew from the image's alpha for the visible part of the view.
  void rebuildOutline();
  // The outline as built last, in view coordinates (for tests).
  const std::vector<QPoint>& outline() const { return outline_; }

 signals:
  void zoomChanged(double zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void imageReplaced();
  void fitSize();
  QRect visibleArea() const;
  void buildOutline(const QRect& area);
  void paintAnts(QPainter& painter, const QRect& target);
  void drawMask(QPainter& painter, const QRect& target);
  void stepAnts();

  const HostDocument& document_;
  double zoom_ = 1;
  bool maskShown_ = false;
  QBrush checkerboard_;

  bool outlineStale_ = true;
  double outlineZoom_ = 0;
  QRect outlineArea_;
  std::vector<QPoint> outline_;
  QImage ants_;           // the outline's pixels in the colours of antsPhase_
  int antsDrawnPhase_ = -1;
  int antsPhase_ = 0;
  QTimer antsTimer_;
};

}  // namespace keyfade
