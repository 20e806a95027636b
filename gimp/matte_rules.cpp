/*
 * Ties the dialog's Invert, unblend and levels controls together, so that a change to one is
 * carried to those that depend on it. The toggle handlers end in ShowMatteState, which reads
 * dialog.settings rather than the widgets, switches what the key type or Invert rules out, and
 * refreshes sensitivity and words. A button it switches emits "toggled" again, so these calls nest
 * until the settings agree. InvertBox and MatteFrame fill in the widget pointers that
 * ShowMatteState uses, so both must have run before it is called or a button is toggled.
 */
#include "gimp/matte_rules.h"

#include <algorithm>

#include "gimp/dialog_controls.h"
#include "gimp/key_preview.h"

namespace keyfade::gimp {
namespace {

constexpr char kRemovesWords[] = "Removes the key colors and the colors near them; keeps the rest.";
constexpr char kKeepsWords[] = "Keeps the key colors and the colors near them; removes the rest.";

// The words take the room of the wider of their two texts in the label's font, so that the
// controls beside and below them stay where they are when Invert is toggled.
void HoldWordsWidth(GtkWidget* label, GtkStyle*, gpointer) {
  gint widest = 0;
  for (const char* words : {kRemovesWords, kKeepsWords}) {
    PangoLayout* layout = gtk_widget_create_pango_layout(label, words);
    // The label's attributes make its text italic; a layout without them would measure upright
    // letters and give another width.
    pango_layout_set_attributes(layout, gtk_label_get_attributes(GTK_LABEL(label)));
    gint width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    widest = std::max(widest, width);
  }
  gint xpad = 0, ypad = 0;
  gtk_misc_get_padding(GTK_MISC(label), &xpad, &ypad);
  // With texts of 400 and 390 pixels and a padding of 3, the label asks for 406. The -1 leaves the
  // height to GTK.
  gtk_widget_set_size_request(label, widest + 2 * xpad, -1);
}

}  // namespace

// Unblend needs the key removed, and its width shows only while it is on. The screen type
// always removes the screen and takes it out of the edges itself: Invert stays on and
// unblend off while it is chosen.
void ShowMatteState(Dialog& dialog) {
  const bool screen = dialog.settings.type == kScreenType;
  if (screen && dialog.settings.invert == 0) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.invert), TRUE);
  }
  gtk_widget_set_sensitive(dialog.invert, !screen);
  // The setting is cleared through the button: its "toggled" signal runs OnUnblendToggled, which
  // writes 0, so the check mark and the setting change together.
  if (screen && dialog.settings.unblend > 0) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.unblendOn), FALSE);
  }
  // Read after the screen type may have switched Invert on above; a copy taken at the top could be
  // out of date, and the words would then describe the wrong state.
  const bool removed = dialog.settings.invert != 0;
  gtk_widget_set_sensitive(dialog.unblendOn, removed && !screen);
  if (!removed && dialog.settings.unblend > 0) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.unblendOn), FALSE);
  }
  gimp_scale_entry_set_sensitive(dialog.unblend, dialog.settings.unblend > 0);
  gtk_label_set_text(GTK_LABEL(dialog.invertWords), removed ? kRemovesWords : kKeepsWords);
}

namespace {

void OnInvertToggled(GtkToggleButton*, Dialog* dialog) { ShowMatteState(*dialog); }

void OnUnblendToggled(GtkToggleButton* toggle, Dialog* dialog) {
  const bool on = gtk_toggle_button_get_active(toggle);
  // A width that is already set stays as it is; the slider's value is taken only when unblend was
  // 0.
  if (on && dialog->settings.unblend == 0) {
    dialog->settings.unblend =
        static_cast<std::int32_t>(gtk_adjustment_get_value(GTK_ADJUSTMENT(dialog->unblend)));
  } else if (!on) {
    // The slider keeps its value while the setting is 0, so switching off and on again at width 3
    // gives 3 back.
    dialog->settings.unblend = 0;
  }
  ShowMatteState(*dialog);
}

void OnUnblendWidthChanged(GtkAdjustment* adjustment, Dialog* dialog) {
  // A setting above 0 means that unblend is on, so a move of the slider while it is off must not
  // be stored: it would switch unblend on with its box unchecked.
  if (dialog->settings.unblend > 0) {
    dialog->settings.unblend = static_cast<std::int32_t>(gtk_adjustment_get_value(adjustment));
  }
}

// Levels keep black below white: moving one past the other takes it along.
void OnLevelsChanged(GtkAdjustment*, Dialog* dialog) {
  // Equal levels count as crossed. Setting an adjustment below emits "value-changed" and enters
  // this handler again; the nested call ends here once black is under white.
  if (dialog->settings.black < dialog->settings.white) return;
  if (gtk_adjustment_get_value(GTK_ADJUSTMENT(dialog->black)) >= dialog->settings.white) {
    gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog->white), dialog->settings.black + 1);
  } else {
    gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog->black), dialog->settings.white - 1);
  }
}

}  // namespace

GtkWidget* InvertBox(Dialog& dialog) {
  GtkWidget* box = gtk_vbox_new(FALSE, 2);
  dialog.invert = CheckBox(Label(Setting::Invert), &dialog.settings.invert, dialog);
  // GTK runs handlers in the order they were connected, so this one follows those that CheckBox
  // connects; ShowMatteState needs the new value in settings.invert.
  g_signal_connect(dialog.invert, "toggled", G_CALLBACK(OnInvertToggled), &dialog);
  dialog.invertWords = gtk_label_new(nullptr);
  gtk_misc_set_alignment(GTK_MISC(dialog.invertWords), 0.0, 0.5);
  gimp_label_set_attributes(GTK_LABEL(dialog.invertWords), PANGO_ATTR_STYLE, PANGO_STYLE_ITALIC,
                            -1);
  g_signal_connect(dialog.invertWords, "style-set", G_CALLBACK(HoldWordsWidth), nullptr);
  // Measured once at the start, then again by "style-set" whenever the theme or font changes. It
  // has to follow the attributes set above.
  HoldWordsWidth(dialog.invertWords, nullptr, nullptr);
  gtk_box_pack_start(GTK_BOX(box), dialog.invert, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), dialog.invertWords, FALSE, FALSE, 0);
  return box;
}

// The matte settings, in the order the keying applies them.
GtkWidget* MatteFrame(Dialog& dialog) {
  GtkWidget* frame = gimp_frame_new("Matte");
  GtkWidget* table = gtk_table_new(7, 3, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 4);
  gtk_container_add(GTK_CONTAINER(frame), table);

  dialog.unblendOn = gtk_check_button_new_with_mnemonic("Remove the key color from _edges");
  gimp_help_set_help_data(dialog.unblendOn,
                          "Soft edges keep some of the key color; this takes it out of them, "
                          "so that they blend with a new background",
                          nullptr);
  g_signal_connect(dialog.unblendOn, "toggled", G_CALLBACK(OnUnblendToggled), &dialog);
  // Connected after OnUnblendToggled, so that the setting already holds its new value when the
  // preview's handler runs.
  ConnectPreview(dialog.unblendOn, "toggled", dialog);
  gtk_table_attach(GTK_TABLE(table), dialog.unblendOn, 0, 3, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  const IntSetting width = OnRange(kUnblendSetting);
  // The slider starts from unblendWidth, not from settings.unblend, which is 0 while unblend is
  // off. What comes back is the adjustment, hence "value-changed" rather than a widget's signal.
  dialog.unblend = gimp_scale_entry_new(GTK_TABLE(table), 0, 1, Label(Setting::Unblend), 160, 4,
                                        dialog.unblendWidth, width.min, width.max, 1, 5, 0, TRUE, 0,
                                        0, "The width in pixels of the soft edges", nullptr);
  g_signal_connect(dialog.unblend, "value-changed", G_CALLBACK(OnUnblendWidthChanged), &dialog);
  ConnectPreview(dialog.unblend, "value-changed", dialog);

  dialog.black = Scale(table, 2, Label(Setting::LevelsBlack), &dialog.settings.black,
                       kLevelsBlackSetting, "The alpha that becomes 0; lower alphas too", dialog);
  dialog.white =
      Scale(table, 3, Label(Setting::LevelsWhite), &dialog.settings.white, kLevelsWhiteSetting,
            "The alpha that becomes 255; higher alphas too", dialog);
  // Both levels share one handler, connected after Scale has returned, so that it runs behind the
  // handlers connected there and compares the settings they leave.
  g_signal_connect(dialog.black, "value-changed", G_CALLBACK(OnLevelsChanged), &dialog);
  g_signal_connect(dialog.white, "value-changed", G_CALLBACK(OnLevelsChanged), &dialog);
  dialog.grow = Scale(table, 4, Label(Setting::Grow), &dialog.settings.grow, kGrowSetting,
                      "Widen the kept parts by this many pixels", dialog);
  dialog.choke = Scale(table, 5, Label(Setting::Choke), &dialog.settings.choke, kChokeSetting,
                       "Then narrow them by this many pixels", dialog);
  dialog.feather = Scale(table, 6, Label(Setting::Feather), &dialog.settings.feather,
                         kFeatherSetting, "Soften the matte's edges over this many pixels", dialog);
  return frame;
}

}  // namespace keyfade::gimp
