#pragma once
// A frame around a group of controls. BackColor and ForeColor are packed colours.

#include <QGroupBox>

namespace keyfade {

class Frame : public QGroupBox {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "CheckBoxOrFrame")
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit Frame(QWidget* parent = nullptr);

  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int foreColor() const { return foreColor_; }
  void setForeColor(int packed);

 private:
  int backColor_ = 16777215;
  int foreColor_ = 0;
};

}  // namespace keyfade
