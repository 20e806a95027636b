/*
 * Hands the list's Base and Text palette roles to PaletteColours.
 */
#include "platform/controls/list_box.h"

namespace keyfade {

ListBox::ListBox(QWidget* parent)
    : QListWidget(parent), PaletteColours(this, QPalette::Base, QPalette::Text) {}

}  // namespace keyfade
