#include "platform/controls/combo_box.h"

#include "platform/controls/packed_color.h"

namespace keyfade {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::activated, this, [this](int) { emit Click(); });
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
