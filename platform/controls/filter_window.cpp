/*
 * Keeps a window's controls and lends its painter to PaintPicture for the length of one paint
 * event. paintEvent fills the back colour, points painter_ at its local QPainter and calls
 * PaintForm, whose drawing may call PaintPicture. Outside that span painter_ is null and
 * PaintPicture reports a failure instead of drawing.
 */
#include "platform/controls/filter_window.h"

#include <QPainter>

#include "platform/controls/control_font.h"
#include "platform/controls/member_access.h"
#include "platform/controls/packed_color.h"
#include "platform/failure.h"

namespace keyfade {

FilterWindow::FilterWindow(QWidget* parent) : QWidget(parent) {
  setFont(IntrinsicFont());
  // Takes the starting colour from the palette, so that paintEvent fills with the window colour
  // rather than with 0, which is black.
  setBackColor(PackedOfColor(palette().color(QPalette::Window)));
}

FilterWindow::~FilterWindow() = default;

void FilterWindow::StoreControl(QWidget* control, const QString& name) {
  control->setObjectName(name);
  controls_.append(control);
}

void FilterWindow::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Window, packed);
  update();
}

void FilterWindow::PaintPicture(const QImage& picture, int x, int y) {
  if (!painter_) {
    RaiseMemberFailure(Failure(failure::kInvalidProperty,
                               QStringLiteral("PaintPicture needs a paint event in progress")));
    return;
  }
  if (picture.isNull()) {
    RaiseMemberFailure(
        Failure(failure::kInvalidPicture, QStringLiteral("there is no picture to paint")));
    return;
  }
  painter_->drawImage(x, y, picture);
}

void FilterWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorOfPacked(backColor_));
  painter_ = &painter;
  // PaintForm may fail in a subclass; the painter must not outlive this event either way.
  struct Reset {
    // This refers to painter_ itself, so the destructor clears the member. reset is declared after
    // painter and is therefore destroyed before it.
    QPainter*& p;
    ~Reset() { p = nullptr; }
  } reset{painter_};
  PaintForm();
}

}  // namespace keyfade
