#pragma once
// The picture box: a surface that keeps a persistent image of what is drawn into it, so
// that its drawing survives being covered without being drawn again. Where nothing was
// drawn, BackColor shows; changing BackColor keeps the drawing.
//   PSet(x, y, colour)  sets one pixel of the image (outside the box: nothing)
//   ScaleWidth, ScaleHeight  the client size in pixels
//   PaintPicture(picture, x, y)  draws a picture into the persistent image
// Mouse events carry Button (1 left, 2 right, 4 middle: on a press the button pressed, on
// a move the buttons held, 0 for none), Shift (1 Shift, 2 Ctrl, 4 Alt) and the pointer
// position in pixels from the top-left corner, which lies outside the box while a button
// pressed inside is held beyond it.

#include <QImage>
#include <QWidget>

#include "platform/controls/packed_color.h"

namespace keyfade {

class PictureBox : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(double ScaleWidth READ scaleWidth)
  Q_PROPERTY(double ScaleHeight READ scaleHeight)
  Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  double scaleWidth() const { return width(); }
  double scaleHeight() const { return height(); }

  Q_INVOKABLE void PSet(int x, int y, int packedColor);
  Q_INVOKABLE void PaintPicture(const QImage& picture, int x, int y);
  Q_INVOKABLE void Refresh() { update(); }
  // What has been drawn: transparent where nothing was, the box's size.
  const QImage& image() const;

 signals:
  void MouseDown(int button, int shift, float x, float y);
  void MouseMove(int button, int shift, float x, float y);
  void MouseUp(int button, int shift, float x, float y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Keeps the image at the box's size; a box laid out before it is shown has its new size
  // before any resize event arrives.
  void FitImage() const;

  int backColor_ = kPackedSilver;
  mutable QImage image_;
};

}  // namespace keyfade
