/*
 * Notes Refresh calls, and the writes of BareButton, in one log shared by the whole process; a
 * RecordedButton whose failing set names Refresh notes the call, then refuses before the base
 * class runs.
 */
#include "tests/look/recorded_controls.h"

namespace keyfade {

QStringList& MemberLog() {
  static QStringList log;
  return log;
}

void RecordedButton::Refresh() {
  Note("Refresh()");
  if (failing.contains("Refresh")) {
    RaiseMemberFailure(Failure(failure::kInvalidProperty, QStringLiteral("refused")));
    return;
  }
  StyledButton::Refresh();
}

void RecordedSlider::Refresh() {
  Note("Refresh()");
  StyledSlider::Refresh();
}

void BareButton::setBackColor(int packed) {
  MemberLog().append(objectName() + QStringLiteral(".BackColor=%1").arg(packed));
  backColor_ = packed;
}

void BareButton::Refresh() { MemberLog().append(objectName() + QStringLiteral(".Refresh()")); }

}  // namespace keyfade
