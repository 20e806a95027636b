#include "platform/controls/list_box.h"

#include "platform/controls/packed_color.h"

namespace keyfade {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {}

void ListBox::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Base, packed);
}

void ListBox::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(this, QPalette::Text, packed);
}

}  // namespace keyfade
