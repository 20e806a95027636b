/*
 * Decides whether a control shows keyboard focus and draws the two-colour frame, leaving the
 * painter's state as it was.
 */
#include "platform/controls/focus_frame.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace keyfade {

bool ShowsFocusFrame(const QWidget& control) {
  return control.hasFocus() && control.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void DrawFocusFrame(QPainter& painter, const QRect& frame, const QColor& light,
                    const QColor& dark) {
  if (frame.width() < 2 || frame.height() < 2) return;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(light, 1));
  // A one-pixel outline reaches one pixel past the given width and height, so a frame 10 wide is
  // passed as 9 to cover pixels 0 to 9.
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  QPen dots(dark, 1, Qt::CustomDashLine);
  dots.setDashPattern({1, 1});
  painter.setPen(dots);
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace keyfade
