#pragma once
// BackColor and ForeColor of a plain control: two packed colours (red + 256 green +
// 65536 blue) kept as written and shown through two roles of the widget's palette.
// A control class inherits it beside its Qt widget and declares the two Q_PROPERTYs with
// these accessors.

#include <QPalette>

#include "platform/controls/packed_color.h"

class QWidget;

namespace keyfade {

class PaletteColours {
 public:
  PaletteColours(QWidget* widget, QPalette::ColorRole backRole, QPalette::ColorRole foreRole)
      : widget_(widget), backRole_(backRole), foreRole_(foreRole) {}

  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int foreColor() const { return foreColor_; }
  void setForeColor(int packed);

 private:
  QWidget* widget_;
  QPalette::ColorRole backRole_;
  QPalette::ColorRole foreRole_;
  int backColor_ = kPackedWhite;
  int foreColor_ = 0;
};

}  // namespace keyfade
