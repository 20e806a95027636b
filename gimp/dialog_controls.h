#pragma once
// The dialog's controls bound to one setting each: a change goes into the dialog's settings
// and asks the preview for an update.

#include <cstdint>

#include "gimp/dialog_state.h"
#include "keying/key_request.h"

namespace keyfade::gimp {

// The dialogs' label of a setting, with its mnemonic (keying/settings_catalogue.h).
const char* Label(Setting setting);
// The catalogue's words for the tolerance, as a tooltip in GIMP's spelling.
const char* ToleranceTip();

// Every emission of `signal` on `instance` asks the preview for an update.
void ConnectPreview(gpointer instance, const char* signal, Dialog& dialog);

// An adjustment's value, rounded, into `value`.
void OnScaleChanged(GtkAdjustment* adjustment, std::int32_t* value);

GtkWidget* CheckBox(const char* label, std::int32_t* value, Dialog& dialog);
// A scale entry in row `row` of `table`, over the setting's range.
GtkObject* Scale(GtkWidget* table, gint row, const char* label, std::int32_t* value,
                 const IntSetting& setting, const char* tip, Dialog& dialog);
GtkWidget* KeyTypeCombo(Dialog& dialog);
// The catalogue's combine modes, by the dialogs' labels.
GtkWidget* CombineCombo(Dialog& dialog);

}  // namespace keyfade::gimp
