/*
 * Fills its own background, so that the Window role's colour shows behind the group.
 */
#include "platform/controls/frame.h"

namespace keyfade {

Frame::Frame(QWidget* parent)
    : QGroupBox(parent), PaletteColours(this, QPalette::Window, QPalette::WindowText) {
  setAutoFillBackground(true);
}

}  // namespace keyfade
