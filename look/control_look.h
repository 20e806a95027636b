#pragma once
// The host's look on one control, chosen by the control's kind. Every member is reached
// by name; a write or call that fails is skipped and the next one still runs, so a
// control that lacks a member still gets the others. A control of no listed kind
// (picture box, image, line, ...) is left untouched.

#include <cstdint>

#include "look/look_settings.h"

class QObject;

namespace keyfade {

// The colour of the window itself, of check boxes and of frames: no setting of its own
// feeds it, so it follows the host's backdrop.
std::int32_t WindowBackColor(const LookSettings& look);

void ApplyControlLook(QObject* control, const LookSettings& look);

}  // namespace keyfade
