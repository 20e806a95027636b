#pragma once
// A one-pixel line drawn on its window from (X1, Y1) to (X2, Y2), in window pixels, in
// BorderColor. It takes no mouse input.

#include <QWidget>

namespace keyfade {

class Line : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int BorderColor READ borderColor WRITE setBorderColor)
  Q_PROPERTY(int X1 READ x1 WRITE setX1)
  Q_PROPERTY(int Y1 READ y1 WRITE setY1)
  Q_PROPERTY(int X2 READ x2 WRITE setX2)
  Q_PROPERTY(int Y2 READ y2 WRITE setY2)

 public:
  explicit Line(QWidget* parent = nullptr);

  void SetEnds(int x1, int y1, int x2, int y2);
  int borderColor() const { return borderColor_; }
  void setBorderColor(int packed);
  int x1() const { return x1_; }
  int y1() const { return y1_; }
  int x2() const { return x2_; }
  int y2() const { return y2_; }
  void setX1(int v) { SetEnds(v, y1_, x2_, y2_); }
  void setY1(int v) { SetEnds(x1_, v, x2_, y2_); }
  void setX2(int v) { SetEnds(x1_, y1_, v, y2_); }
  void setY2(int v) { SetEnds(x1_, y1_, x2_, v); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int borderColor_ = 0;
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

}  // namespace keyfade
