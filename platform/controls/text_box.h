#pragma once
// A one-line text box. BackColor and ForeColor are packed colours.

#include <QLineEdit>

#include "platform/controls/palette_colours.h"

namespace keyfade {

class TextBox : public QLineEdit, public PaletteColours {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "TextBox")
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit TextBox(QWidget* parent = nullptr);
};

}  // namespace keyfade
