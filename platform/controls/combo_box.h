#pragma once
// The combo box: an editable text field over a drop-down list, without completion, that
// never adds typed text to its list. Text is the text in the field. Click is raised when
// the user chooses an item (QComboBox::activated), from the list or with the arrow keys;
// typing raises nothing, and neither does Return in the field, which Qt would otherwise take
// as a choice of the item whose text was typed.

#include <QComboBox>

#include "platform/controls/packed_color.h"

namespace keyfade {

class ComboBox : public QComboBox {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "ComboBox")
  Q_PROPERTY(QString Text READ currentText WRITE setEditText)
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)

 public:
  explicit ComboBox(QWidget* parent = nullptr);

  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int foreColor() const { return foreColor_; }
  void setForeColor(int packed);

 signals:
  void Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int backColor_ = kPackedWhite;
  int foreColor_ = 0;
};

}  // namespace keyfade
