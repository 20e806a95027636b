/*
 * QLineEdit's Base role shows BackColor, its Text role ForeColor.
 */
#include "platform/controls/text_box.h"

namespace keyfade {

TextBox::TextBox(QWidget* parent)
    : QLineEdit(parent), PaletteColours(this, QPalette::Base, QPalette::Text) {}

}  // namespace keyfade
