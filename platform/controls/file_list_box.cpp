/*
 * Hands the list's Base and Text palette roles to PaletteColours.
 */
#include "platform/controls/file_list_box.h"

namespace keyfade {

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent), PaletteColours(this, QPalette::Base, QPalette::Text) {}

}  // namespace keyfade
