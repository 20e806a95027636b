#pragma once
// The check box. Value 0 unchecked, 1 checked, 2 grayed (set from code only; a click on a
// grayed box checks it). Click is raised by the box's clicked signal only, never when code
// sets its state. Drawn as a classic 13 x 13 sunken box with the caption to its right, so that
// the box shows whole at the size of the box alone.

#include <QCheckBox>

namespace keyfade {

class CheckBox : public QCheckBox {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "CheckBoxOrFrame")
  Q_PROPERTY(int Value READ value WRITE setValue)
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit CheckBox(QWidget* parent = nullptr);

  int value() const;
  // Anything but 0, 1 or 2 is refused (380 through member access).
  void setValue(int value);
  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int foreColor() const { return foreColor_; }
  void setForeColor(int packed);

 signals:
  void Click();

 protected:
  void nextCheckState() override;
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override;

 private:
  int backColor_ = 0;
  int foreColor_ = 0;
};

}  // namespace keyfade
