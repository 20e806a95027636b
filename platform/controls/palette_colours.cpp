/*
 * Each setter stores the packed number its getter returns, then passes it to SetPaletteColor for
 * the widget's role.
 */
#include "platform/controls/palette_colours.h"

#include "platform/controls/packed_color.h"

namespace keyfade {

void PaletteColours::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(widget_, backRole_, packed);
}

void PaletteColours::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(widget_, foreRole_, packed);
}

}  // namespace keyfade
