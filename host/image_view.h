#pragma once
// The image at a zoom: opaque until alpha is switched on, then over a checkerboard; or the
// alpha plane as a greyscale mask. Above it the selection outline as marching ants. What is
// shown is composed once per change at the view's resolution, for the visible part of the
// view only, so that neither drawing nor the outline costs more than the pixels on screen;
// a step of the ants recolours the outline's pixels and nothing else.

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "host/selection_outline.h"

namespace keyfade {

class HostDocument;

class ImageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinZoom = 1.0 / 64;
  static constexpr double kMaxZoom = 32;

  explicit ImageView(const HostDocument& document, QWidget* parent = nullptr);

  double zoom() const { return zoom_; }
  void SetZoom(double zoom);  // clamped to kMinZoom..kMaxZoom
  // The next zoom step in or out (…, 25, 33.3, 50, 66.7, 100, 150, 200, 300, 400 … %).
  void ZoomIn();
  void ZoomOut();
  static double NextZoomStep(double zoom);
  static double PreviousZoomStep(double zoom);
  // The zoom as a readout: "33.3 %", "100 %".
  static QString ZoomText(double zoom);
  // The selection outline is drawn when the document shows one and this is on (the default).
  bool outlineEnabled() const { return outlineEnabled_; }
  void SetOutlineEnabled(bool enabled);
  bool maskShown() const { return maskShown_; }
  void SetMaskShown(bool shown);
  // Builds the outline anew from the image's alpha as it is now.
  void RebuildOutline();
  // The outline as built last (for tests and benchmarks).
  const OutlineMask& outline() const { return outline_; }

 signals:
  void zoomChanged(double zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QRect ViewRect() const;
  QRect VisibleArea() const;
  // Moves the composed area so that it covers `needed`; what it held is then stale.
  void Cover(const QRect& needed);
  void ImageReplaced();
  void ImageChanged();
  void BuildOutline();                     // over area_
  std::vector<int> SourceColumns() const;  // the image column under each column of area_
  void BuildColours();
  void GatherAlpha();  // into alpha_, unless it holds the image's alpha over area_ already
  void ComposeFrame();
  void DrawAnts();
  void StepAnts();
  // Ants are drawn: the document shows an outline, it is enabled, and not all is opaque.
  bool AntsShown() const;

  const HostDocument& document_;
  double zoom_ = 1;
  bool maskShown_ = false;
  bool outlineEnabled_ = true;

  QRect area_;  // the composed part of the view
  double areaZoom_ = 0;
  QImage colours_;  // the image's colours over area_, opaque: they change far less often than alpha
  std::uint64_t coloursVersion_ = 0;  // of the colours in colours_; 0 for none
  QImage frame_;                      // what is shown over area_, ants included
  bool frameStale_ = true;
  ViewAlpha alpha_;                 // the alpha under area_ and its margin
  std::uint64_t alphaVersion_ = 0;  // of the alpha in alpha_; 0 for none
  OutlineMask outline_;
  bool outlineStale_ = true;
  int antsDrawnPhase_ = -1;
  int antsPhase_ = 0;
  QTimer antsTimer_;
};

}  // namespace keyfade
