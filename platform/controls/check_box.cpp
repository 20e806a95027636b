/*
 * Draws and drives a three-state check box on top of QCheckBox, which keeps the state itself:
 * value and setValue only translate between its Qt check state and the numbers 0, 1 and 2. A click
 * passes through hitButton and nextCheckState before Click goes out, so a handler of Click already
 * reads the new value. Colours are stored as packed numbers and copied into the palette, from
 * which the background fill and the caption take them; the box and tick use fixed colours.
 */
#include "platform/controls/check_box.h"

#include <QPainter>

#include "platform/controls/member_access.h"
#include "platform/controls/packed_color.h"
#include "platform/failure.h"

namespace keyfade {

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
  setAutoFillBackground(true);
  connect(this, &QCheckBox::clicked, this, &CheckBox::Click);
}

int CheckBox::value() const {
  switch (checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

void CheckBox::setValue(int value) {
  switch (value) {
    case 0:
      setCheckState(Qt::Unchecked);
      break;
    case 1:
      setCheckState(Qt::Checked);
      break;
    case 2:
      setCheckState(Qt::PartiallyChecked);
      break;
    default:
      // The check state is left as it was when a value is refused.
      RaiseMemberFailure(Failure(failure::kInvalidProperty,
                                 QStringLiteral("Value %1 is none of 0, 1, 2").arg(value)));
  }
}

void CheckBox::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Window, packed);
  SetPaletteColor(this, QPalette::Button, packed);
}

void CheckBox::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(this, QPalette::WindowText, packed);
}

void CheckBox::nextCheckState() {
  // A user's click only checks and unchecks; grayed is a state that code sets.
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// The whole widget takes clicks, since the box and caption are painted here and not where the
// style would place them.
bool CheckBox::hitButton(const QPoint& position) const { return rect().contains(position); }

void CheckBox::paintEvent(QPaintEvent*) {
  constexpr int kBox = 13;
  QPainter painter(this);
  // Centres the box vertically: a height of 21 gives top 4, a height of 13 gives 0.
  const int top = (height() - kBox) / 2;
  const QRect box(0, top, kBox, kBox);
  // Two-pixel sunken edge: grey over white outside, dark over light inside.
  painter.fillRect(box, QColor(255, 255, 255));
  painter.setPen(QColor(128, 128, 128));
  // QRect's right() is left + width - 1, here 12, so stopping one short leaves the last column and
  // row white as the outer light edge.
  painter.drawLine(box.left(), box.top(), box.right() - 1, box.top());
  painter.drawLine(box.left(), box.top(), box.left(), box.bottom() - 1);
  painter.setPen(QColor(64, 64, 64));
  painter.drawLine(box.left() + 1, box.top() + 1, box.right() - 2, box.top() + 1);
  painter.drawLine(box.left() + 1, box.top() + 1, box.left() + 1, box.bottom() - 2);
  painter.setPen(QColor(212, 208, 200));
  painter.drawLine(box.left() + 1, box.bottom() - 1, box.right() - 1, box.bottom() - 1);
  painter.drawLine(box.right() - 1, box.top() + 1, box.right() - 1, box.bottom() - 1);
  const QRect inside(box.left() + 2, box.top() + 2, kBox - 4, kBox - 4);
  if (value() == 2) painter.fillRect(inside, QColor(212, 208, 200));
  if (isDown()) painter.fillRect(inside, QColor(212, 208, 200));
  if (value() != 0) {
    // The classic seven-pixel tick, three pixels tall in each column.
    static constexpr int kTickTop[7] = {2, 3, 4, 3, 2, 1, 0};
    painter.setPen(value() == 2 ? QColor(128, 128, 128) : QColor(0, 0, 0));
    for (int column = 0; column < 7; ++column) {
      // With top 0, column 0 covers x 3, y 5 to 7, and column 6 covers x 9, y 3 to 5, one pixel
      // clear of the inside's edges.
      const int x = inside.left() + 1 + column, y = inside.top() + 1 + kTickTop[column];
      painter.drawLine(x, y, x, y + 2);
    }
  }
  // At a width of 17 or less the caption is skipped even when text is set.
  if (!text().isEmpty() && width() > kBox + 4) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(kBox + 4, 0, width() - kBox - 4, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
  }
}

}  // namespace keyfade
