/*
 * Edits the key colors as rows of a GTK list store and copies them into the dialog's settings, so
 * that the preview keys with what the list shows. The rows are the master copy: a change from the
 * color button, the screen picker, a click on the preview or the add and remove buttons goes to a
 * row first, KeysFromList then rebuilds the settings from the rows, and RequestPreview asks for a
 * redraw. ShowKeys goes the other way and fills the rows from settings. KeysBox must run before
 * it, since it creates the store and widgets. The list then keeps at least one row, which
 * KeysFromList relies on.
 */
#include "gimp/key_list.h"

#include <cstdio>
#include <new>

#include "gimp/drawable_pixels.h"
#include "gimp/key_preview.h"
#include "keying/packed_colour.h"

namespace keyfade::gimp {
namespace {

// The packed column holds keying/packed_colour.h's form.
enum KeyColumn { kPackedColumn, kSwatchColumn, kTextColumn, kColumns };
constexpr gint kSwatchWidth = 28;
constexpr gint kSwatchHeight = 14;

// GIMP's channels run from 0 to 1 and become bytes by clamping and rounding, so 0.5 gives 128.
KeyColor ColorOf(const GimpRGB& rgb) {
  guchar r = 0, g = 0, b = 0;
  gimp_rgb_get_uchar(&rgb, &r, &g, &b);
  return KeyColor{r, g, b};
}

GimpRGB RgbOf(const KeyColor& key) {
  GimpRGB rgb;
  gimp_rgb_set_uchar(&rgb, static_cast<guchar>(key.red), static_cast<guchar>(key.green),
                     static_cast<guchar>(key.blue));
  // gimp_rgb_set_uchar writes red, green and blue only, so without this the alpha would be
  // uninitialised.
  gimp_rgb_set_alpha(&rgb, 1.0);
  return rgb;
}

// Writes all three columns together, so the swatch and text can't drift from the packed color that
// the other functions read back.
void SetRow(Dialog& dialog, GtkTreeIter* row, const KeyColor& key) {
  GdkPixbuf* swatch = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kSwatchWidth, kSwatchHeight);
  // The fill color is read as 0xRRGGBBAA: key 255, 128, 0 gives 0xff8000ff.
  gdk_pixbuf_fill(swatch, (guint32(key.red) << 24) | (guint32(key.green) << 16) |
                              (guint32(key.blue) << 8) | 0xff);
  char text[32];
  std::snprintf(text, sizeof text, "%d, %d, %d", key.red, key.green, key.blue);
  gtk_list_store_set(dialog.keys, row, kPackedColumn, gint(PackedColourOf(key)), kSwatchColumn,
                     swatch, kTextColumn, text, -1);
  // The store took its own reference to the swatch, so the one from gdk_pixbuf_new is dropped
  // here, or each rewrite of a row would leak a pixbuf.
  g_object_unref(swatch);
}

// The list's keys into the settings.
void KeysFromList(Dialog& dialog) {
  std::vector<KeyColor> keys;
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(dialog.keys), &row); more;
       more = gtk_tree_model_iter_next(GTK_TREE_MODEL(dialog.keys), &row)) {
    gint packed = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(dialog.keys), &row, kPackedColumn, &packed, -1);
    keys.push_back(ColourOfPacked(guint(packed)));
  }
  // Needs at least one row. ShowKeys adds one or more, and OnRemoveKey refuses to take the last.
  dialog.settings.red = keys[0].red;
  dialog.settings.green = keys[0].green;
  dialog.settings.blue = keys[0].blue;
  // Three rows give a count of 2, with rows 1 and 2 in extraKeys[0] and [1]. Entries past the
  // count keep old values, so readers must go by the count.
  dialog.settings.extraKeyCount = static_cast<std::int32_t>(keys.size()) - 1;
  // The settings hold the PDB's packed form, not the column's, so each key is unpacked and packed
  // anew: 10, 20, 30 becomes 10 + 5120 + 1966080 = 1971210.
  for (std::size_t i = 1; i < keys.size(); ++i)
    dialog.settings.extraKeys[i - 1] = PdbColorOf(keys[i]);
  // OnAddKey doesn't check the count itself; disabling its button at kExtraKeysMax is what keeps
  // the loop above within extraKeys.
  gtk_widget_set_sensitive(dialog.addKey, dialog.settings.extraKeyCount < kExtraKeysMax);
  gtk_widget_set_sensitive(dialog.removeKey, dialog.settings.extraKeyCount > 0);
}

// False when no row is selected, and then the callers leave everything as it is.
bool SelectedRow(Dialog& dialog, GtkTreeIter* row) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog.keyList));
  return gtk_tree_selection_get_selected(selection, nullptr, row) != FALSE;
}

// The color button shows the selected key.
void ShowSelectedKey(Dialog& dialog) {
  GtkTreeIter row;
  if (!SelectedRow(dialog, &row)) return;
  gint packed = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(dialog.keys), &row, kPackedColumn, &packed, -1);
  const GimpRGB rgb = RgbOf(ColourOfPacked(guint(packed)));
  // Setting the button's color emits color-changed, which OnColorChanged must ignore or it would
  // write the key back. The old value is restored rather than cleared, so a caller that had
  // already set the flag keeps it.
  const bool was = dialog.updating;
  dialog.updating = true;
  gimp_color_button_set_color(GIMP_COLOR_BUTTON(dialog.colorButton), &rgb);
  dialog.updating = was;
}

// The selected key becomes `key`.
void SetSelectedKey(Dialog& dialog, const KeyColor& key) {
  GtkTreeIter row;
  if (!SelectedRow(dialog, &row)) return;
  SetRow(dialog, &row, key);
  KeysFromList(dialog);
  ShowSelectedKey(dialog);
  RequestPreview(dialog);
}

}  // namespace

// Sample the square around the pixel last picked on the preview.
void PickFromDrawable(Dialog& dialog) {
  if (!dialog.pickedAt) return;
  // This runs inside GTK signal handlers, and an exception must not unwind through GTK's C code.
  // If the sampling runs out of memory, the key stays as it was.
  try {
    SetSelectedKey(dialog, SampleColor(dialog.drawable, dialog.pickedAt->first,
                                       dialog.pickedAt->second, dialog.settings.sample));
  } catch (const std::bad_alloc&) {
  }
}

namespace {

void OnColorChanged(GimpColorButton* button, Dialog* dialog) {
  if (dialog->updating) return;
  GimpRGB rgb;
  gimp_color_button_get_color(button, &rgb);
  SetSelectedKey(*dialog, ColorOf(rgb));
}

// A color picked anywhere on the screen: one pixel, as the screen shows it.
void OnScreenPicked(GimpPickButton*, const GimpRGB* rgb, Dialog* dialog) {
  // Forgets the pixel picked on the preview, so that a later PickFromDrawable can't replace this
  // color with a sample from the layer.
  dialog->pickedAt.reset();
  SetSelectedKey(*dialog, ColorOf(*rgb));
}

void OnKeySelected(GtkTreeSelection*, Dialog* dialog) { ShowSelectedKey(*dialog); }

// A new key, the selected one's color to start from, selected to be picked.
void OnAddKey(GtkButton*, Dialog* dialog) {
  GtkTreeIter selected, added;
  if (!SelectedRow(*dialog, &selected)) return;
  gint packed = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(dialog->keys), &selected, kPackedColumn, &packed, -1);
  gtk_list_store_insert_after(dialog->keys, &added, &selected);
  // The row must be filled before it is selected below, because selecting it runs OnKeySelected,
  // which reads its packed color for the button.
  SetRow(*dialog, &added, ColourOfPacked(guint(packed)));
  KeysFromList(*dialog);
  gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->keyList)),
                                 &added);
  RequestPreview(*dialog);
}

void OnRemoveKey(GtkButton*, Dialog* dialog) {
  // The first key can't be left out of the settings, so the last remaining row stays.
  if (dialog->settings.extraKeyCount == 0) return;
  GtkTreeIter row;
  if (!SelectedRow(*dialog, &row)) return;
  // A copy is advanced because gtk_tree_model_iter_next invalidates its iterator at the end of the
  // list, and row is still needed for the removal.
  GtkTreeIter next = row;
  const bool hasNext = gtk_tree_model_iter_next(GTK_TREE_MODEL(dialog->keys), &next);
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(dialog->keys), &row);
  gtk_list_store_remove(dialog->keys, &row);
  // The path, taken before the removal, now points at the row that moved up. Of rows 0 to 2,
  // removing 1 selects the old row 2, while removing 2 leaves nothing there, so the path steps
  // back to 1.
  if (!hasNext) gtk_tree_path_prev(path);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->keyList)), path);
  gtk_tree_path_free(path);
  KeysFromList(*dialog);
  RequestPreview(*dialog);
}

}  // namespace

// Never empty, even with no extra keys, so ShowKeys has a first row to select.
std::vector<KeyColor> SettingsKeyColors(const KeySettings& settings) {
  std::vector<KeyColor> keys = {KeyColor{settings.red, settings.green, settings.blue}};
  for (std::int32_t i = 0; i < settings.extraKeyCount; ++i) {
    keys.push_back(KeyOfPdbColor(settings.extraKeys[static_cast<std::size_t>(i)]));
  }
  return keys;
}

// The list of keys with its buttons, and the color of the selected one.
GtkWidget* KeysBox(Dialog& dialog) {
  GtkWidget* box = gtk_hbox_new(FALSE, 6);
  dialog.keys = gtk_list_store_new(kColumns, G_TYPE_INT, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  dialog.keyList = gtk_tree_view_new_with_model(GTK_TREE_MODEL(dialog.keys));
  // The tree view holds its own reference and now keeps the store alive, so dialog.keys is valid
  // only as long as the view.
  g_object_unref(dialog.keys);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(dialog.keyList), FALSE);
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(dialog.keyList), -1, nullptr,
                                              gtk_cell_renderer_pixbuf_new(), "pixbuf",
                                              kSwatchColumn, nullptr);
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(dialog.keyList), -1, nullptr,
                                              gtk_cell_renderer_text_new(), "text", kTextColumn,
                                              nullptr);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_widget_set_size_request(scrolled, 150, 72);
  gtk_container_add(GTK_CONTAINER(scrolled), dialog.keyList);
  gtk_box_pack_start(GTK_BOX(box), scrolled, FALSE, FALSE, 0);

  GtkWidget* side = gtk_vbox_new(FALSE, 4);
  GtkWidget* colorRow = gtk_hbox_new(FALSE, 4);
  const GimpRGB white = RgbOf(KeyColor{255, 255, 255});
  dialog.colorButton = gimp_color_button_new("Key color", 48, 20, &white, GIMP_COLOR_AREA_FLAT);
  // Reports colors while the user is still changing them in the color chooser, so the preview
  // follows along.
  gimp_color_button_set_update(GIMP_COLOR_BUTTON(dialog.colorButton), TRUE);
  gimp_help_set_help_data(dialog.colorButton, "The selected key color", nullptr);
  // The handlers keep this address, so the Dialog must stay in place for as long as its widgets
  // can emit signals.
  g_signal_connect(dialog.colorButton, "color-changed", G_CALLBACK(OnColorChanged), &dialog);
  gtk_box_pack_start(GTK_BOX(colorRow), dialog.colorButton, FALSE, FALSE, 0);
  GtkWidget* pick = gimp_pick_button_new();
  gimp_help_set_help_data(pick, "Pick the selected key color from the screen", nullptr);
  g_signal_connect(pick, "color-picked", G_CALLBACK(OnScreenPicked), &dialog);
  gtk_box_pack_start(GTK_BOX(colorRow), pick, FALSE, FALSE, 0);
  GtkWidget* hint = gtk_label_new("or click the preview");
  gtk_misc_set_alignment(GTK_MISC(hint), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(colorRow), hint, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(side), colorRow, FALSE, FALSE, 0);

  GtkWidget* buttons = gtk_hbox_new(FALSE, 4);
  dialog.addKey = gtk_button_new_with_mnemonic("_Add key");
  gimp_help_set_help_data(dialog.addKey, "Key one more color, besides those in the list", nullptr);
  g_signal_connect(dialog.addKey, "clicked", G_CALLBACK(OnAddKey), &dialog);
  dialog.removeKey = gtk_button_new_with_mnemonic("Remo_ve key");
  gimp_help_set_help_data(dialog.removeKey, "Stop keying the selected color", nullptr);
  g_signal_connect(dialog.removeKey, "clicked", G_CALLBACK(OnRemoveKey), &dialog);
  gtk_box_pack_start(GTK_BOX(buttons), dialog.addKey, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), dialog.removeKey, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(side), buttons, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), side, FALSE, FALSE, 0);

  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog.keyList)), "changed",
                   G_CALLBACK(OnKeySelected), &dialog);
  return box;
}

// The keys are copied out before the rows are filled, and the settings are written only
// afterwards, so `settings` may be the dialog's own. No preview is requested here.
void ShowKeys(Dialog& dialog, const KeySettings& settings) {
  gtk_list_store_clear(dialog.keys);
  for (const KeyColor& key : SettingsKeyColors(settings)) {
    GtkTreeIter row;
    gtk_list_store_append(dialog.keys, &row);
    SetRow(dialog, &row, key);
  }
  GtkTreeIter first;
  gtk_tree_model_get_iter_first(GTK_TREE_MODEL(dialog.keys), &first);
  gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog.keyList)),
                                 &first);
  KeysFromList(dialog);
  ShowSelectedKey(dialog);
}

}  // namespace keyfade::gimp
