#include "platform/controls/frame.h"

#include "platform/controls/packed_color.h"

namespace keyfade {

Frame::Frame(QWidget* parent) : QGroupBox(parent) { setAutoFillBackground(true); }

void Frame::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Window, packed);
}

void Frame::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(this, QPalette::WindowText, packed);
}

}  // namespace keyfade
