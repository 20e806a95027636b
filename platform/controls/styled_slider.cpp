/*
 * Changes of value take two routes. Code goes through setValue, which refuses a number outside the
 * range, while mouse, keys and wheel go through MoveByUser, which clamps it. New bounds pass
 * through ReadBound and then KeepInRange, so the value stays within low() and high(). These order
 * the two bounds, so a Min above Max still gives a usable range, with the smaller number at the
 * left end.
 */
#include "platform/controls/styled_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/controls/control_font.h"
#include "platform/controls/focus_frame.h"
#include "platform/controls/member_access.h"
#include "platform/controls/packed_color.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

constexpr int kBevel = 1;  // pixels of sunken edge around the track

// Writes the bound only on success, so refused text leaves the old one in force. Outer spaces are
// allowed: " 255 " reads as 255, while "40000" and empty text are refused.
bool ReadBound(const QString& text, int& bound) {
  bool ok = false;
  const int parsed = text.trimmed().toInt(&ok);
  if (!ok || parsed < std::numeric_limits<std::int16_t>::min() ||
      parsed > std::numeric_limits<std::int16_t>::max()) {
    RaiseMemberFailure(
        Failure(failure::kInvalidProperty,
                QStringLiteral("%1 is no whole number from -32768 to 32767").arg(text)));
    return false;
  }
  bound = parsed;
  return true;
}

}  // namespace

StyledSlider::StyledSlider(QWidget* parent) : QWidget(parent), font_(DefaultStoredFont()) {
  setFocusPolicy(Qt::StrongFocus);
}

void StyledSlider::setValue(int value) {
  if (value < low() || value > high()) {
    RaiseMemberFailure(Failure(
        failure::kInvalidProperty,
        QStringLiteral("Value %1 lies outside %2 to %3").arg(value).arg(low()).arg(high())));
    return;
  }
  // Setting the same value again stays silent, which also stops a Change handler that writes the
  // value back from looping.
  if (value == value_) return;
  value_ = value;
  update();
  emit Change();
}

void StyledSlider::setMinText(const QString& text) {
  if (!ReadBound(text, min_)) return;
  KeepInRange();
}

void StyledSlider::setMaxText(const QString& text) {
  if (!ReadBound(text, max_)) return;
  KeepInRange();
}

// Runs after each single bound changes, so setting both can move the value twice. From value 0 and
// range 0 to 100, Min "200" gives 100 to 200 and value 100; Max "255" then gives 200 to 255 and
// value 200. Each step raises Change.
void StyledSlider::KeepInRange() {
  const int kept = std::clamp(value_, low(), high());
  // The bar's share depends on the bounds, so it needs repainting even when the value stays.
  update();
  if (kept == value_) return;
  value_ = kept;
  emit Change();
}

void StyledSlider::setBackColor(int packed) {
  backColor_ = packed;
  update();
}

void StyledSlider::setForeColor(int packed) {
  foreColor_ = packed;
  update();
}

void StyledSlider::setHighlight(int packed) {
  highlight_ = packed;
  update();
}

void StyledSlider::setShadow(int packed) {
  shadow_ = packed;
  update();
}

void StyledSlider::setStoredFont(const QFont& font) {
  font_ =
      font.family().compare(QLatin1String(kStoredFontFace), Qt::CaseInsensitive) == 0
          ? StoredFont(font.family(), font.pointSizeF() > 0 ? font.pointSizeF() : kStoredFontPoints,
                       font.bold())
          : font;
  update();
}

void StyledSlider::Refresh() { update(); }

// Maps a pointer position to the nearest value. With width 102 and range 0 to 255, x = 51 is (51 -
// 1) / 100 = 0.5 of the track, and 127.5 rounds to 128. Positions beyond either end give that end.
int StyledSlider::ValueAt(double x) const {
  const double inner = width() - 2 * kBevel;
  // Avoids dividing by zero when there is no track; an empty range has just one value.
  if (inner <= 0 || high() == low()) return low();
  const double share = std::clamp((x - kBevel) / inner, 0.0, 1.0);
  return low() + static_cast<int>(std::lround(share * (high() - low())));
}

void StyledSlider::MoveByUser(int value) {
  value = std::clamp(value, low(), high());
  if (value == value_) return;
  // Stored before the signals, so handlers of both read the new value.
  value_ = value;
  update();
  emit Scroll();
  emit Change();
}

void StyledSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  painter.fillRect(area, ColorOfPacked(backColor_));

  const QRect inner = area.adjusted(kBevel, kBevel, -kBevel, -kBevel);
  // Equal bounds would divide by zero; no bar is drawn then.
  if (high() > low() && inner.width() > 0) {
    const double share = double(value_ - low()) / (high() - low());
    const int length = static_cast<int>(std::lround(share * inner.width()));
    painter.fillRect(QRect(inner.left(), inner.top(), length, inner.height()),
                     ColorOfPacked(foreColor_));
  }

  const int right = area.right(), bottom = area.bottom();
  painter.setPen(ColorOfPacked(shadow_));
  painter.drawLine(0, 0, right, 0);
  painter.drawLine(0, 0, 0, bottom);
  painter.setPen(ColorOfPacked(highlight_));
  // Starting at 1 leaves the bottom-left and top-right corners in the shadow colour.
  painter.drawLine(1, bottom, right, bottom);
  painter.drawLine(right, 1, right, bottom);
  if (ShowsFocusFrame(*this)) {
    DrawFocusFrame(painter, area.adjusted(kBevel + 1, kBevel + 1, -kBevel - 1, -kBevel - 1),
                   ColorOfPacked(highlight_), ColorOfPacked(shadow_));
  }
}

void StyledSlider::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void StyledSlider::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void StyledSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Until the left button is released, moves keep setting the value, even from outside the slider.
  dragging_ = true;
  MoveByUser(ValueAt(event->position().x()));
}

void StyledSlider::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) MoveByUser(ValueAt(event->position().x()));
}

void StyledSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void StyledSlider::keyPressEvent(QKeyEvent* event) {
  // A tenth of the range, at least 1: 25 for 0 to 255, and 1 for 0 to 5.
  const int page = std::max(1, (high() - low()) / 10);
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      MoveByUser(value_ - 1);
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      MoveByUser(value_ + 1);
      break;
    case Qt::Key_PageDown:
      MoveByUser(value_ - page);
      break;
    case Qt::Key_PageUp:
      MoveByUser(value_ + page);
      break;
    case Qt::Key_Home:
      MoveByUser(low());
      break;
    case Qt::Key_End:
      MoveByUser(high());
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
}

void StyledSlider::wheelEvent(QWheelEvent* event) {
  // One step per notch (15 degrees, 120 eighths); finer wheels add up to a step.
  const QPoint delta = event->angleDelta();
  wheelRemainder_ += delta.y() != 0 ? delta.y() : -delta.x();
  // Division truncates toward zero, so both directions behave alike: three turns of 50 make 150,
  // which is one step with 30 carried over, and -150 gives -1 and -30.
  const int steps = wheelRemainder_ / 120;
  wheelRemainder_ -= steps * 120;
  if (steps != 0) MoveByUser(value_ + steps);
  // Accepted even without a full step, so the turn does not also scroll a parent.
  event->accept();
}

}  // namespace keyfade
