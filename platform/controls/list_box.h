#pragma once
// A list box of text items. BackColor and ForeColor are packed colours.

#include <QListWidget>

#include "platform/controls/palette_colours.h"

namespace keyfade {

class ListBox : public QListWidget, public PaletteColours {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "ListBox")
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit ListBox(QWidget* parent = nullptr);
};

}  // namespace keyfade
