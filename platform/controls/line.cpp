/*
 * Keeps the line's ends in the parent's coordinates and draws them in the widget's own. The
 * setters for single ends go through SetEnds, so changing one coordinate also updates the
 * geometry.
 */
#include "platform/controls/line.h"

#include <QPainter>
#include <algorithm>

#include "platform/controls/packed_color.h"

namespace keyfade {

Line::Line(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  SetEnds(0, 0, 0, 0);
}

void Line::SetEnds(int x1, int y1, int x2, int y2) {
  x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
  // The widget covers the line's bounding box, both ends included.
  const QRect box = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
  setGeometry(box.left(), box.top(), box.width(), box.height());
  update();
}

void Line::setBorderColor(int packed) {
  borderColor_ = packed;
  update();
}

void Line::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(ColorOfPacked(borderColor_));
  // The ends are relative to the parent but the painter to the widget: a line from (10, 5) to (14,
  // 5) is drawn from (0, 0) to (4, 0).
  const QPoint origin = geometry().topLeft();
  painter.drawLine(QPoint(x1_, y1_) - origin, QPoint(x2_, y2_) - origin);
}

}  // namespace keyfade
