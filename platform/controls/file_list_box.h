#pragma once
// A list of file names (the further list kind of the look walk). BackColor and ForeColor are packed
// colours.

#include <QListWidget>

#include "platform/controls/palette_colours.h"

namespace keyfade {

class FileListBox : public QListWidget, public PaletteColours {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "FileListBox")
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit FileListBox(QWidget* parent = nullptr);
};

}  // namespace keyfade
