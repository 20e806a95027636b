#pragma once
// The keyboard focus of the styled controls: a dotted frame in the control's own highlight
// and shadow colours, shown once the focus has moved by keyboard in the control's window
// (as Qt's styles do), so that a mouse click alone does not add a frame.

#include <QColor>
#include <QRect>

class QPainter;
class QWidget;

namespace keyfade {

// Whether `control` should show its focus now.
bool ShowsFocusFrame(const QWidget& control);

// Draws the frame along `frame`: dots of `dark` over a line of `light`, visible on either.
void DrawFocusFrame(QPainter& painter, const QRect& frame, const QColor& light, const QColor& dark);

}  // namespace keyfade
