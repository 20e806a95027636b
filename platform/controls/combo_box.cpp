/*
 * Turns the activated signal into Click and filters the line edit's key presses; the colour
 * setters keep the packed value and write it to two palette roles each.
 */
#include "platform/controls/combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "platform/controls/packed_color.h"

namespace keyfade {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::activated, this, [this](int) { emit Click(); });
  // lineEdit() is null until setEditable(true) has run, so the filter has to be installed after
  // it.
  lineEdit()->installEventFilter(this);
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true stops the key press before the line edit sees it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QComboBox::eventFilter(watched, event);
}

void ComboBox::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Base, packed);
  SetPaletteColor(this, QPalette::Button, packed);
}

void ComboBox::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(this, QPalette::Text, packed);
  SetPaletteColor(this, QPalette::ButtonText, packed);
}

}  // namespace keyfade
