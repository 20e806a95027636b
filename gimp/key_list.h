#pragma once
// The dialog's key colors: the list with Add key and Remove key, the selected key's color
// button and screen picker, and the pick of a key from the layer under a click.

#include <vector>

#include "gimp/dialog_state.h"

namespace keyfade::gimp {

// The key colors that `settings` hold: the first, then the extra ones.
std::vector<KeyColor> SettingsKeyColors(const KeySettings& settings);

// The list with its buttons and the selected key's color; sets the dialog's key widgets.
GtkWidget* KeysBox(Dialog& dialog);

// The list shows the keys of `settings`, the first selected, and the dialog's settings take
// them.
void ShowKeys(Dialog& dialog, const KeySettings& settings);

// The selected key becomes the mean of the Sample size square around the pixel last picked
// on the preview; nothing before a pick.
void PickFromDrawable(Dialog& dialog);

}  // namespace keyfade::gimp
