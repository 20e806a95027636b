#include "platform/controls/text_box.h"

#include "platform/controls/packed_color.h"

namespace keyfade {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {}

void TextBox::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Base, packed);
}

void TextBox::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(this, QPalette::Text, packed);
}

}  // namespace keyfade
