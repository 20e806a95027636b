#pragma once
// Member access by name on a window and its controls, over Qt's meta-object system.
// Writing, reading or calling a member that the object does not have is a failure
// (438); a value the member cannot take is a failure (380). Never creates a dynamic
// property. Every control class of the filter declares its members as Q_PROPERTYs
// (colours int, Gradient double, Borderless bool, Tag QString, ...) and its calls as
// Q_INVOKABLE methods (Refresh).

#include <QList>
#include <QObject>
#include <QVariant>

namespace keyfade {

class Failure;

void SetMember(QObject* object, const char* name, const QVariant& value);
QVariant GetMember(QObject* object, const char* name);
void CallMember(QObject* object, const char* name);
// A call with arguments (PaintPicture(picture, x, y) on a surface); returns its result.
// Each argument is converted to the parameter's type; one that will not convert is a
// failure (13).
QVariant CallMemberWith(QObject* object, const char* name, const QVariantList& arguments);

// For the setters and invokable methods of controls: a member that refuses a value or
// cannot run reports its failure here and returns, instead of throwing through Qt's
// meta-object code. The member access call that ran it then throws that failure.
void RaiseMemberFailure(const Failure& failure);

// The kinds a control can report, in the order the look walk tests them; None for any
// other kind (picture box, image, line, ...). A control class reports its kind with
// Q_CLASSINFO("ControlKind", "<enumerator name>").
enum class ControlKind {
  None,
  CheckBoxOrFrame,
  TextBox,
  ComboBox,
  Label,
  StyledButton,
  StyledSlider,
  FileListBox,
  ListBox,
};
ControlKind KindOf(const QObject* control);

// The controls of a filter window in the order the window stores them. A window that is
// not a filter window (it keeps no such list) is a failure.
QList<QObject*> ControlsOf(QObject* window);

}  // namespace keyfade
