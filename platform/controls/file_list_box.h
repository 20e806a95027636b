#pragma once
// A list of file names (the further list kind of the look walk). BackColor and ForeColor are packed colours.

#include <QListWidget>

namespace keyfade {

class FileListBox : public QListWidget {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "FileListBox")
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit FileListBox(QWidget* parent = nullptr);

  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int foreColor() const { return foreColor_; }
  void setForeColor(int packed);

 private:
  int backColor_ = 16777215;
  int foreColor_ = 0;
};

}  // namespace keyfade
