#pragma once
// A frame around a group of controls. BackColor and ForeColor are packed colours.

#include <QGroupBox>

#include "platform/controls/palette_colours.h"

namespace keyfade {

class Frame : public QGroupBox, public PaletteColours {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "CheckBoxOrFrame")
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit Frame(QWidget* parent = nullptr);
};

}  // namespace keyfade
