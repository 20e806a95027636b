#pragma once
// Member access by name on a window and its controls, over Qt's meta-object system.
// Writing, reading or calling a member that the object does not have is a failure
// (438); a value the member cannot take is a failure (380). Never creates a dynamic
// property. Every control class of the filter declares its members as Q_PROPERTYs
// (colours int, Gradient double, Borderless bool, Tag QString, ...) and its calls as
// Q_INVOKABLE methods without arguments (Refresh).

#include <QList>
#include <QObject>
#include <QVariant>

namespace keyfade {

void SetMember(QObject* object, const char* name, const QVariant& value);
QVariant GetMember(QObject* object, const char* name);
void CallMember(QObject* object, const char* name);
// A call with arguments (PaintPicture(picture, x, y) on a surface); returns its result.
QVariant CallMemberWith(QObject* object, const char* name, const QVariantList& arguments);

// The kinds a control can report, in the order the look walk tests them; None for any
// other kind (picture box, image, line, ...).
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
