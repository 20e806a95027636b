/*
 * Setters store a property and schedule a repaint, and paintEvent draws the whole button from the
 * stored fields. The mouse handlers keep two states: pressed_ lasts from a left press to its
 * release, while down_ follows the pointer in and out and selects the pressed look. Click comes
 * from a release inside or straight from a key, which leaves both states untouched.
 */
#include "platform/controls/styled_button.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/controls/control_font.h"
#include "platform/controls/focus_frame.h"
#include "platform/controls/packed_color.h"

namespace keyfade {
namespace {

QColor Scaled(const QColor& color, double factor) {
  auto channel = [factor](int c) {
    return std::clamp(static_cast<int>(std::lround(c * factor)), 0, 255);
  };
  return QColor(channel(color.red()), channel(color.green()), channel(color.blue()));
}

}  // namespace

StyledButton::StyledButton(QWidget* parent) : QWidget(parent), font_(DefaultStoredFont()) {
  // Tab reaches the button, but a mouse click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
}

void StyledButton::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}

// A font with the stored face, in any letter case, is rebuilt from its family, size and weight;
// other fonts are kept as given. A font sized in pixels has no positive point size, so
// kStoredFontPoints stands in.
void StyledButton::setStoredFont(const QFont& font) {
  font_ =
      font.family().compare(QLatin1String(kStoredFontFace), Qt::CaseInsensitive) == 0
          ? StoredFont(font.family(), font.pointSizeF() > 0 ? font.pointSizeF() : kStoredFontPoints,
                       font.bold())
          : font;
  update();
}

void StyledButton::setBorderless(bool borderless) {
  borderless_ = borderless;
  update();
}

void StyledButton::setGradient(double gradient) {
  // A factor that is not a positive finite number would paint nonsense; it draws flat.
  gradient_ = std::isfinite(gradient) && gradient > 0 ? gradient : 1.0;
  update();
}

void StyledButton::setBackColor(int packed) {
  backColor_ = packed;
  update();
}

void StyledButton::setHighlight(int packed) {
  highlight_ = packed;
  update();
}

void StyledButton::setShadow(int packed) {
  shadow_ = packed;
  update();
}

void StyledButton::Refresh() { update(); }

void StyledButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  const QColor back = ColorOfPacked(backColor_);
  QLinearGradient fill(0, 0, 0, area.height());
  // The limit applies to painting only; the property still reads back the larger number. Dividing
  // by the factor relies on setGradient keeping it above zero.
  const double factor = std::min(gradient_, 4.0);
  fill.setColorAt(0.0, Scaled(back, down_ ? 1.0 / factor : factor));
  fill.setColorAt(1.0, Scaled(back, down_ ? factor : 1.0 / factor));
  painter.fillRect(area, fill);

  if (!borderless_) {
    const QColor light = ColorOfPacked(down_ ? shadow_ : highlight_);
    const QColor dark = ColorOfPacked(down_ ? highlight_ : shadow_);
    // QRect's right is the last column inside: 79 for a width of 80.
    const int right = area.right(), bottom = area.bottom();
    painter.setPen(light);
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    // Drawn after the light edges, so the dark colour takes the bottom-left and top-right corners.
    painter.setPen(dark);
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, 0, right, bottom);
  }

  if (!caption_.isEmpty()) {
    painter.setFont(font_);
    painter.setPen(Qt::black);
    // The caption moves one pixel right and down with the press.
    const QRect text = down_ ? area.translated(1, 1) : area;
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, caption_);
  }
  if (ShowsFocusFrame(*this)) {
    DrawFocusFrame(painter, area.adjusted(3, 3, -3, -3), ColorOfPacked(highlight_),
                   ColorOfPacked(shadow_));
  }
}

void StyledButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void StyledButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void StyledButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = down_ = true;
  update();
}

void StyledButton::mouseMoveEvent(QMouseEvent* event) {
  // Moves with only another button held are ignored.
  if (!pressed_) return;
  const bool inside = rect().contains(event->position().toPoint());
  if (inside != down_) {
    down_ = inside;
    update();
  }
}

void StyledButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  const bool inside = rect().contains(event->position().toPoint());
  // Both states are cleared before Click, so a handler finds the button already released. The
  // signal comes last and no member is used after it.
  pressed_ = down_ = false;
  update();
  if (inside) emit Click();
}

void StyledButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    emit Click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace keyfade
