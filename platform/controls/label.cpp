/*
 * Condenses a caption to the label's width and turns mouse presses into Click. setCaption and
 * resizeEvent both run FitCaption, which works out the stretch afresh; pressed_ links a left press
 * to its release.
 */
#include "platform/controls/label.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include "platform/controls/member_access.h"
#include "platform/controls/packed_color.h"
#include "platform/failure.h"

namespace keyfade {

Label::Label(QWidget* parent) : QLabel(parent) {
  setAlignmentCode(0);
  setForeColor(0);
}

void Label::setCaption(const QString& caption) {
  setText(caption);
  FitCaption();
}

void Label::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  FitCaption();
}

void Label::FitCaption() {
  QFont fitted = font();
  // Starting from full width lets a label that has grown, or has been given a shorter caption,
  // lose its earlier condensing.
  fitted.setStretch(QFont::Unstretched);
  // Narrower by a percent at a time, down to half, until the caption fits.
  for (int stretch = 100;
       stretch > 50 && width() > 0 && QFontMetrics(fitted).horizontalAdvance(text()) > width();) {
    fitted.setStretch(--stretch);
  }
  // An unchanged font is not set again, which spares a needless font change and relayout.
  if (fitted != font()) setFont(fitted);
}

void Label::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(this, QPalette::WindowText, packed);
}

void Label::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Window, packed);
}

void Label::setAlignmentCode(int code) {
  static constexpr Qt::Alignment kAlignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  // A refused code leaves the old alignment in place, and the check keeps the array index within 0
  // to 2.
  if (code < 0 || code > 2) {
    RaiseMemberFailure(Failure(failure::kInvalidProperty,
                               QStringLiteral("Alignment %1 is none of 0, 1, 2").arg(code)));
    return;
  }
  alignment_ = code;
  setAlignment(kAlignments[code] | Qt::AlignTop);
}

void Label::setBackStyle(int style) {
  if (style != 0 && style != 1) {
    RaiseMemberFailure(Failure(failure::kInvalidProperty,
                               QStringLiteral("BackStyle %1 is neither 0 nor 1").arg(style)));
    return;
  }
  setAutoFillBackground(style == 1);
  update();
}

void Label::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

// pressed_ stays false here, so the release after a double-click's second press raises no second
// Click.
void Label::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void Label::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  // Cleared before the position test, so that a release outside the label also ends the press.
  pressed_ = false;
  if (rect().contains(event->position().toPoint())) emit Click();
}

}  // namespace keyfade
