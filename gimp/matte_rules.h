#pragma once
// The settings of the dialog that depend on each other: Invert with the words that say what
// is removed, unblend (which needs Invert) and the matte steps after it, with levels black
// kept below white.

#include "gimp/dialog_state.h"

namespace keyfade::gimp {

// Invert and, under it, the words for its state; as wide in either state, so that toggling
// it moves nothing.
GtkWidget* InvertBox(Dialog& dialog);

// The matte steps, in the order the keying applies them.
GtkWidget* MatteFrame(Dialog& dialog);

// The words under Invert, and unblend's controls, for the settings as they are.
void ShowMatteState(Dialog& dialog);

}  // namespace keyfade::gimp
