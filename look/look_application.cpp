#include "look/look_application.h"

#include <QList>
#include <QPointer>

#include "look/control_look.h"
#include "look/look_settings.h"
#include "platform/controls/member_access.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

// The window's controls as they stand before the first is styled: their number is
// fixed here. A control that goes away during the walk is passed over.
QList<QPointer<QObject>> ControlsBeforeTheWalk(QObject* window) {
  QList<QPointer<QObject>> controls;
  try {
    for (QObject* control : ControlsOf(window)) controls.append(control);
  } catch (const Failure&) {
    // A window whose controls cannot be read ends the walk at once.
  }
  return controls;
}

}  // namespace

void PrefsCallback(QObject* formObject, QObject* picture1, QObject* swatch) {
  const LookSettings look = ReadLookSettings();
  SetMember(formObject, "BackColor", static_cast<int>(WindowBackColor(look)));
  for (const QPointer<QObject>& control : ControlsBeforeTheWalk(formObject)) {
    if (control) ApplyControlLook(control, look);
  }
  SetMember(picture1, "BackColor", static_cast<int>(look.Special_Backdrop_Color));
  // The swatch is laid out borderless; the walk has just given it the buttons' border.
  SetMember(swatch, "Borderless", true);
}

}  // namespace keyfade
