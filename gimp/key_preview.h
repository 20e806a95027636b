#pragma once
// The dialog's preview: the layer (or its selection's bounds) keyed with the dialog's
// settings at the preview's zoom, following every change as it comes; the strip above the
// tolerance slider with it; and a click on it picks the selected key.

#include "gimp/dialog_state.h"

namespace keyfade::gimp {

// The zoom preview of the dialog's drawable, wired to the dialog (dialog.preview).
GtkWidget* NewKeyPreview(Dialog& dialog);

// Asks for an update with the settings as they are when it runs: at once when the main loop
// is next idle, so that the preview follows a slider while it is dragged; requests that come
// while one waits or runs make one more update, with the latest settings. Nothing while the
// controls are being set from the settings, or while the preview's Preview box is off.
void RequestPreview(Dialog& dialog);

// Drops an update asked for and not yet run, before the dialog goes.
void CancelPreviewRequest(Dialog& dialog);

// The strip's counts and Auto's choice for the settings, over the pixels OK counts.
void ShowHint(Dialog& dialog);

}  // namespace keyfade::gimp
