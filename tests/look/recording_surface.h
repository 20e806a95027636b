#pragma once
// Surfaces and picture holders for the tiling, reached by name like the panel's: the
// surface notes every tile painted and every read of its bounds and visibility.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <functional>

namespace keyfade {

class RecordingSurface : public QObject {
  Q_OBJECT
  Q_PROPERTY(double ScaleWidth READ scaleWidth)
  Q_PROPERTY(double ScaleHeight READ scaleHeight)
  Q_PROPERTY(bool Visible READ visible)

 public:
  RecordingSurface(double width, double height) : width_(width), height_(height) {}

  // Whether the surface is visible at its n-th read of Visible (from 0); always by default.
  std::function<bool(int)> visibleAt = [](int) { return true; };
  // The call of PaintPicture (from 0) that fails; none by default.
  int failingPaint = -1;
  // What ScaleWidth reads after its first read; unchanged by default.
  double laterWidth = -1;

  double scaleWidth();
  double scaleHeight();
  bool visible() { return visibleAt(visibleReads++); }
  Q_INVOKABLE void PaintPicture(const QImage& picture, int x, int y);

  QList<QPoint> painted;
  int paintCalls = 0;
  int visibleReads = 0;
  int widthReads = 0;
  int heightReads = 0;

 private:
  double width_, height_;
};

// A picture holder whose size is set apart from its picture, as no real holder's is.
class SizedHolder : public QObject {
  Q_OBJECT
  Q_PROPERTY(QImage Picture MEMBER picture)
  Q_PROPERTY(int Width MEMBER width)
  Q_PROPERTY(int Height MEMBER height)

 public:
  QImage picture;
  int width = 0;
  int height = 0;
};

}  // namespace keyfade
