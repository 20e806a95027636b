/*
 * Each control here is tied to one integer of the dialog's settings by two signal handlers: the
 * first stores the control's new value, the second calls RequestPreview. GTK runs handlers in the
 * order they were connected, so the value is stored by the time a preview is asked for. The
 * handlers keep bare pointers into the Dialog, which must therefore outlive the widgets. The type
 * combo has a third handler, which calls ShowMatteState.
 */
#include "gimp/dialog_controls.h"

#include <cctype>
#include <cmath>
#include <span>
#include <string>

#include "gimp/key_preview.h"
#include "gimp/matte_rules.h"
#include "keying/key_parameters.h"
#include "keying/setting_problem.h"

namespace keyfade::gimp {

namespace {

void OnComboChanged(GtkWidget* combo, std::int32_t* value) {
  gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(combo), value);
}

void OnToggled(GtkToggleButton* toggle, std::int32_t* value) {
  *value = gtk_toggle_button_get_active(toggle) ? 1 : 0;
}

}  // namespace

const char* Label(Setting setting) { return EntryOf(setting).names.dialogLabel.data(); }

const char* ToleranceTip() {
  // Static, since callers get a bare pointer into the string.
  static const std::string tip = [] {
    std::string text = AmericanSpelling(std::string(EntryOf(Setting::Tolerance).description));
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
  }();
  return tip.c_str();
}

// Rounds rather than cuts: a slider at 41.7 stores 42, not 41.
void OnScaleChanged(GtkAdjustment* adjustment, std::int32_t* value) {
  *value = static_cast<std::int32_t>(std::lround(gtk_adjustment_get_value(adjustment)));
}

void ConnectPreview(gpointer instance, const char* signal, Dialog& dialog) {
  g_signal_connect_swapped(instance, signal, G_CALLBACK(RequestPreview), &dialog);
}

GtkWidget* CheckBox(const char* label, std::int32_t* value, Dialog& dialog) {
  GtkWidget* box = gtk_check_button_new_with_mnemonic(label);
  // Set before the handlers are connected, so that building the box neither stores a value nor
  // asks for a preview.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), *value != 0);
  g_signal_connect(box, "toggled", G_CALLBACK(OnToggled), value);
  ConnectPreview(box, "toggled", dialog);
  return box;
}

GtkObject* Scale(GtkWidget* table, gint row, const char* label, std::int32_t* value,
                 const IntSetting& setting, const char* tip, Dialog& dialog) {
  GtkObject* adjustment =
      gimp_scale_entry_new(GTK_TABLE(table), 0, row, label, 160, 4, *value, setting.min,
                           setting.max, 1, 10, 0, TRUE, 0, 0, tip, nullptr);
  g_signal_connect(adjustment, "value-changed", G_CALLBACK(OnScaleChanged), value);
  ConnectPreview(adjustment, "value-changed", dialog);
  return adjustment;
}

namespace {

// A combo box of the setting's choices by the dialogs' labels, bound to `value`.
GtkWidget* ChoiceCombo(Setting setting, std::int32_t* value, Dialog& dialog) {
  GtkWidget* combo = gimp_int_combo_box_new(nullptr, 0, nullptr);
  const std::span<const std::string_view> labels = EntryOf(setting).choiceLabels;
  // A choice's value is its place in the catalogue's list, so the order of the labels fixes what a
  // number in the settings means.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string text(labels[i]);
    gimp_int_combo_box_append(GIMP_INT_COMBO_BOX(combo), GIMP_INT_STORE_VALUE, gint(i),
                              GIMP_INT_STORE_LABEL, text.c_str(), -1);
  }
  // Calls the callback once while selecting the initial value; the preview is connected only
  // afterwards.
  gimp_int_combo_box_connect(GIMP_INT_COMBO_BOX(combo), *value, G_CALLBACK(OnComboChanged), value);
  ConnectPreview(combo, "changed", dialog);
  return combo;
}

}  // namespace

namespace {

// The screen type removes the screen: Invert stays on and unblend off while it is chosen.
void OnKeyTypeChanged(GtkWidget*, Dialog* dialog) { ShowMatteState(*dialog); }

}  // namespace

GtkWidget* KeyTypeCombo(Dialog& dialog) {
  GtkWidget* combo = ChoiceCombo(Setting::Type, &dialog.settings.type, dialog);
  const std::string screen(kScreenTypeLabel);
  gimp_int_combo_box_append(GIMP_INT_COMBO_BOX(combo), GIMP_INT_STORE_VALUE, gint(kScreenType),
                            GIMP_INT_STORE_LABEL, screen.c_str(), -1);
  // ChoiceCombo could not select the screen type, which was not in its list yet; now it can be.
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(combo), dialog.settings.type);
  // Connected last, so that ShowMatteState does not run from here while controls built later, such
  // as Invert, are still null.
  g_signal_connect(combo, "changed", G_CALLBACK(OnKeyTypeChanged), &dialog);
  return combo;
}

GtkWidget* CombineCombo(Dialog& dialog) {
  return ChoiceCombo(Setting::Combine, &dialog.settings.combine, dialog);
}

}  // namespace keyfade::gimp
