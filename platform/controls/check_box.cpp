#include "platform/controls/check_box.h"

#include "platform/controls/member_access.h"
#include "platform/controls/packed_color.h"
#include "platform/failure.h"

namespace keyfade {

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
  setAutoFillBackground(true);
  connect(this, &QCheckBox::clicked, this, &CheckBox::Click);
}

int CheckBox::value() const {
  switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void CheckBox::setValue(int value) {
  switch (value) {
    case 0: setCheckState(Qt::Unchecked); break;
    case 1: setCheckState(Qt::Checked); break;
    case 2: setCheckState(Qt::PartiallyChecked); break;
    default:
      RaiseMemberFailure(Failure(failure::kInvalidProperty,
                                 QStringLiteral("Value %1 is none of 0, 1, 2").arg(value)));
  }
}

void CheckBox::setBackColor(int packed) {
  backColor_ = packed;
  SetPaletteColor(this, QPalette::Window, packed);
  SetPaletteColor(this, QPalette::Button, packed);
}

void CheckBox::setForeColor(int packed) {
  foreColor_ = packed;
  SetPaletteColor(this, QPalette::WindowText, packed);
}

void CheckBox::nextCheckState() {
  // A user's click only checks and unchecks; grayed is a state that code sets.
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

}  // namespace keyfade
