#pragma once
// A list box of text items. BackColor and ForeColor are packed colours.

#include <QListWidget>

namespace keyfade {

class ListBox : public QListWidget {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "ListBox")
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit ListBox(QWidget* parent = nullptr);

  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int foreColor() const { return foreColor_; }
  void setForeColor(int packed);

 private:
  int backColor_ = 16777215;
  int foreColor_ = 0;
};

}  // namespace keyfade
