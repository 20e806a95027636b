/*
 * Builds the plug-in's dialog, runs it until the user accepts or leaves, and hands the chosen
 * settings back. One Dialog on the stack of RunKeyDialog holds the widgets and the settings; the
 * controls' handlers write into it and ask for previews. ShowSettings goes the other way, from a
 * set of settings to the controls, at the start and on Reset. It needs every control to exist, so
 * it runs only after the whole window is built.
 */
#include "gimp/key_dialog.h"

#include <libgimp/gimpui.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "gimp/border_color.h"
#include "gimp/dialog_controls.h"
#include "gimp/dialog_state.h"
#include "gimp/drawable_pixels.h"
#include "gimp/histogram_strip.h"
#include "gimp/key_list.h"
#include "gimp/key_preview.h"
#include "gimp/matte_rules.h"
#include "keying/key_parameters.h"

namespace keyfade::gimp {
namespace {

constexpr gint kSampleMax = WidgetMax(EntryOf(Setting::Sample));
// Positive, because GTK's own response ids are negative.
constexpr gint kResponseReset = 1;

void OnAuto(GtkButton*, Dialog* dialog) {
  // The counts of the settings as they are now (the preview may be off); while the layer is
  // counted for them, Auto is insensitive until the count ends.
  ShowHint(*dialog);
  if (gtk_widget_get_sensitive(dialog->autoButton) && dialog->hint) {
    // Goes through the adjustment, so that its handlers move the slider, store the tolerance and
    // ask for a preview as if the user had dragged it.
    gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog->tolerance), dialog->hint->tolerance);
  }
}

void OnSampleChanged(GtkSpinButton* spin, Dialog* dialog) {
  gint size = gtk_spin_button_get_value_as_int(spin);
  if (EntryOf(Setting::Sample).odd && size % 2 == 0) {
    // Typed in: the next odd size up.
    gtk_spin_button_set_value(spin, size + 1);
    // Setting the value emits the signal again, and that inner call stores the size and picks: a
    // typed 4 becomes 5 and only the 5 is stored.
    return;
  }
  // PickFromDrawable gets only the dialog, so the new size has to be in the settings before the
  // call.
  dialog->settings.sample = size;
  PickFromDrawable(*dialog);
}

GtkWidget* SampleSpin(Dialog& dialog) {
  // Steps of 2 and pages of 10 are even, so the arrows lead from one odd size to the next odd one.
  GtkObject* adjustment =
      gtk_adjustment_new(dialog.settings.sample, kSampleSetting.min, kSampleMax, 2, 10, 0);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adjustment), 1, 0);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gimp_help_set_help_data(spin,
                          "The side of the square of pixels that a click on the preview "
                          "averages",
                          nullptr);
  g_signal_connect(spin, "value-changed", G_CALLBACK(OnSampleChanged), &dialog);
  return spin;
}

// Where the dialog starts without a last run: the key color removed, and the key the
// layer's border shows most.
KeySettings StartSettings(gint32 drawable) {
  KeySettings settings;
  settings.invert = 1;
  // The border only improves the first guess: without memory for it, or with a border that is all
  // transparent, the key stays the default of KeySettings.
  try {
    const std::vector<std::uint8_t> border = ReadBorder(drawable);
    if (const auto key = MostFrequentColor(border.data(), border.size() / 4)) {
      settings.red = key->red;
      settings.green = key->green;
      settings.blue = key->blue;
    }
  } catch (const std::bad_alloc&) {
  }
  return settings;
}

// Every control shows `settings`, then the preview is keyed once.
void ShowSettings(Dialog& dialog, const KeySettings& settings) {
  // The handlers that only store a value do not look at this flag and still write into
  // dialog.settings.
  dialog.updating = true;
  dialog.settings = settings;
  if (dialog.settings.sample > kSampleMax) dialog.settings.sample = kSampleMax;
  // 0 lies below the slider's range, so the dialog starts from a tolerance it can show.
  if (dialog.settings.tolerance == 0) dialog.settings.tolerance = kToleranceDefault;
  // The parameter may be dialog.settings itself, as in the first call from RunKeyDialog, so from
  // here on only this copy is read.
  const KeySettings shown = dialog.settings;  // the handlers below write into dialog.settings
  ShowKeys(dialog, shown);
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(dialog.typeCombo), shown.type);
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(dialog.combineCombo), shown.combine);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.tolerance), shown.tolerance);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.curve), shown.curve != 0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.invert), shown.invert != 0);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(dialog.sample), shown.sample);
  // An unblend of 0 means off and leaves the remembered width alone: with 0 and a width of 6 the
  // slider shows 6 and the box is clear; with 10 the slider shows 10 and the box is ticked.
  if (shown.unblend > 0) dialog.unblendWidth = shown.unblend;
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.unblend), dialog.unblendWidth);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.unblendOn), shown.unblend > 0);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.white), shown.white);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.black), shown.black);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.grow), shown.grow);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.choke), shown.choke);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.feather), shown.feather);
  // Drops whatever the handlers wrote while the controls were set one by one, such as a width for
  // an unblend that is off.
  dialog.settings = shown;
  ShowMatteState(dialog);
  // Lowered after ShowMatteState, so that controls it changes still count as set by the dialog,
  // and before the one request that covers all the changes.
  dialog.updating = false;
  RequestPreview(dialog);
}

}  // namespace

// `settings` is read only when `stored` is true and written only on OK; after Cancel or a closed
// window it is as it was.
bool RunKeyDialog(gint32 image, gint32 drawable, KeySettings& settings, bool stored) {
  // Initializes GTK, so it comes before any widget is made.
  gimp_ui_init("keyfade-gimp", FALSE);

  Dialog dialog;
  dialog.image = image;
  dialog.drawable = drawable;
  // Being set is enough; the variable's value is not looked at.
  dialog.timing = std::getenv("KEYFADE_GIMP_TIMING") != nullptr;
  // Worked out even when there are stored settings, because Reset goes back to it.
  const KeySettings start = StartSettings(drawable);
  dialog.settings = stored ? settings : start;

  GtkWidget* window = gimp_dialog_new(
      "Color key to alpha", "keyfade-gimp", nullptr, static_cast<GtkDialogFlags>(0),
      // No help id: there is no page in GIMP's manual for a Help button to open.
      gimp_standard_help_func, nullptr, GIMP_STOCK_RESET, kResponseReset, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_OK, GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(window), kResponseReset, GTK_RESPONSE_OK,
                                          GTK_RESPONSE_CANCEL, -1);
  gimp_window_set_transient(GTK_WINDOW(window));

  // The preview beside the settings, so that it can be large on a wide screen, and takes
  // what the dialog grows by.
  GtkWidget* content = gtk_hbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window))), content, TRUE, TRUE,
                     0);
  GtkWidget* controls = gtk_vbox_new(FALSE, 12);

  gtk_box_pack_start(GTK_BOX(content), NewKeyPreview(dialog), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(content), controls, FALSE, FALSE, 0);

  // Columns: label, slider, number, Auto button. The tolerance takes row 3 and its histogram row
  // 2.
  GtkWidget* table = gtk_table_new(8, 4, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_box_pack_start(GTK_BOX(controls), table, FALSE, FALSE, 0);

  GtkWidget* keysLabel = gimp_table_attach_aligned(GTK_TABLE(table), 0, 0, Label(Setting::Key), 0.0,
                                                   0.0, KeysBox(dialog), 3, FALSE);
  // The label was attached to the box around the key list; its mnemonic should focus the list
  // itself, which KeysBox has created by now.
  gtk_label_set_mnemonic_widget(GTK_LABEL(keysLabel), dialog.keyList);
  dialog.typeCombo = KeyTypeCombo(dialog);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 1, Label(Setting::Type), 0.0, 0.5,
                            dialog.typeCombo, 2, FALSE);
  // The histogram sits above the slider, on its axis; the slider comes first to be drawn on.
  dialog.tolerance = gimp_scale_entry_new(GTK_TABLE(table), 0, 3, Label(Setting::Tolerance), 200, 4,
                                          dialog.settings.tolerance, kToleranceMin, kToleranceMax,
                                          1, 10, 0, TRUE, 0, 0, ToleranceTip(), nullptr);
  // The same pair of handlers in the same order as Scale connects: store first, then preview.
  g_signal_connect(dialog.tolerance, "value-changed", G_CALLBACK(OnScaleChanged),
                   &dialog.settings.tolerance);
  ConnectPreview(dialog.tolerance, "value-changed", dialog);
  dialog.histogram =
      NewHistogramStrip(static_cast<GtkWidget*>(GIMP_SCALE_ENTRY_SCALE(dialog.tolerance)));
  gimp_help_set_help_data(dialog.histogram,
                          "How many pixels each tolerance keeps that a lower one removes", nullptr);
  // Shares column 1 with the slider and fills it, so both get the same width.
  gtk_table_attach(GTK_TABLE(table), dialog.histogram, 1, 2, 2, 3, GTK_FILL, GTK_FILL, 0, 0);
  dialog.autoButton = gtk_button_new_with_mnemonic("A_uto");
  gimp_help_set_help_data(dialog.autoButton,
                          "The tolerance that best splits the layer into key and subject", nullptr);
  g_signal_connect(dialog.autoButton, "clicked", G_CALLBACK(OnAuto), &dialog);
  gtk_table_attach(GTK_TABLE(table), dialog.autoButton, 3, 4, 3, 4, GTK_FILL, GTK_SHRINK, 0, 0);

  dialog.curve = CheckBox(Label(Setting::Curve), &dialog.settings.curve, dialog);
  gtk_table_attach(GTK_TABLE(table), dialog.curve, 1, 4, 4, 5, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget* invertBox = InvertBox(dialog);
  gtk_table_attach(GTK_TABLE(table), invertBox, 1, 4, 5, 6, GTK_FILL, GTK_FILL, 0, 0);
  dialog.combineCombo = CombineCombo(dialog);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 6, Label(Setting::Combine), 0.0, 0.5,
                            dialog.combineCombo, 2, FALSE);
  dialog.sample = SampleSpin(dialog);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 7, Label(Setting::Sample), 0.0, 0.5, dialog.sample,
                            1, TRUE);

  gtk_box_pack_start(GTK_BOX(controls), MatteFrame(dialog), FALSE, FALSE, 0);

  // Uses the control pointers without null checks, so everything above has to be built first.
  ShowSettings(dialog, dialog.settings);
  gtk_widget_show_all(window);
  ShowHint(dialog);
  gint response = GTK_RESPONSE_CANCEL;
  // Reset ends one run but leaves the window open, so the loop shows the start settings and runs
  // it again; any other response ends it.
  while ((response = gimp_dialog_run(GIMP_DIALOG(window))) == kResponseReset) {
    ShowSettings(dialog, start);
  }
  // The pending preview update and the layer count work on this Dialog, so both are stopped before
  // its widgets are destroyed and it goes out of scope.
  CancelPreviewRequest(dialog);
  dialog.layerHint.Stop();
  gtk_widget_destroy(window);
  const bool ok = response == GTK_RESPONSE_OK;
  if (ok) settings = dialog.settings;
  return ok;
}

}  // namespace keyfade::gimp
