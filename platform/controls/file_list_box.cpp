#include "platform/controls/file_list_box.h"

#include "platform/controls/packed_color.h"

namespace keyfade {

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {}

void FileListBox::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Base, packed);
}

void FileListBox::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(this, QPalette::Text, packed);
}

}  // namespace keyfade
