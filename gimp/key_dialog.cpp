#include "gimp/key_dialog.h"

#include <libgimp/gimpui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "gimp/border_color.h"
#include "gimp/drawable_pixels.h"
#include "gimp/histogram_strip.h"
#include "gimp/rgba_keyer.h"
#include "keying/auto_tolerance.h"
#include "keying/key_parameters.h"
#include "keying/packed_colour.h"

namespace keyfade::gimp {
namespace {

constexpr gint kSampleMax = 101;
constexpr gint kResponseReset = 1;
// The preview's pixels are few: a few threads key them in about a millisecond, and only
// those few spin on for a moment after each update (the OpenMP runtime's default), where
// every core's threads would take the cores GIMP and the X server draw with.
constexpr int kPreviewThreads = 4;
// The preview's room before the dialog is resized.
constexpr gint kPreviewWidth = 520;
constexpr gint kPreviewHeight = 520;

// The packed column holds keying/packed_colour.h's form.
enum KeyColumn { kPackedColumn, kSwatchColumn, kTextColumn, kColumns };
constexpr gint kSwatchWidth = 28;
constexpr gint kSwatchHeight = 14;

// What the dialog's handlers share.
struct Dialog {
  gint32 image = -1;
  gint32 drawable = -1;
  KeySettings settings;
  bool updating = false;  // the controls are being set from `settings`: no handler acts

  GtkWidget* preview = nullptr;
  GtkWidget* keyList = nullptr;
  GtkListStore* keys = nullptr;
  GtkWidget* colorButton = nullptr;
  GtkWidget* addKey = nullptr;
  GtkWidget* removeKey = nullptr;
  GtkWidget* typeCombo = nullptr;
  GtkObject* tolerance = nullptr;
  GtkWidget* histogram = nullptr;
  GtkWidget* autoButton = nullptr;
  GtkWidget* curve = nullptr;
  GtkWidget* invert = nullptr;
  GtkWidget* invertWords = nullptr;
  GtkWidget* combineCombo = nullptr;
  GtkWidget* sample = nullptr;
  GtkWidget* unblendOn = nullptr;
  GtkObject* unblend = nullptr;
  GtkObject* black = nullptr;
  GtkObject* white = nullptr;
  GtkObject* grow = nullptr;
  GtkObject* choke = nullptr;
  GtkObject* feather = nullptr;
  std::int32_t unblendWidth = 6;  // the width the check box turns on

  // The preview's pixels at its zoom, as the layer is and as OK would leave it.
  std::vector<std::uint8_t> source;
  std::vector<std::uint8_t> keyed;
  gint sourceWidth = 0, sourceHeight = 0;
  RgbaKeyer keyer;
  std::optional<ToleranceChoice> hint;  // what Auto chooses, and the counts it splits

  std::optional<std::pair<gint, gint>> pickedAt;  // the last pixel picked on the preview
  gdouble pressX = 0, pressY = 0;
  bool timing = false;  // KEYFADE_GIMP_TIMING: each preview update's time on standard error
};

KeyColor ColorOf(const GimpRGB& rgb) {
  guchar r = 0, g = 0, b = 0;
  gimp_rgb_get_uchar(&rgb, &r, &g, &b);
  return KeyColor{r, g, b};
}

GimpRGB RgbOf(const KeyColor& key) {
  GimpRGB rgb;
  gimp_rgb_set_uchar(&rgb, static_cast<guchar>(key.red), static_cast<guchar>(key.green),
                     static_cast<guchar>(key.blue));
  gimp_rgb_set_alpha(&rgb, 1.0);
  return rgb;
}

// The keys as the settings hold them: the first, then the extra ones.
std::vector<KeyColor> KeysOf(const KeySettings& settings) {
  std::vector<KeyColor> keys = {KeyColor{settings.red, settings.green, settings.blue}};
  for (std::int32_t i = 0; i < settings.extraKeyCount; ++i) {
    keys.push_back(KeyOfPdbColor(settings.extraKeys[static_cast<std::size_t>(i)]));
  }
  return keys;
}

void SetRow(Dialog& dialog, GtkTreeIter* row, const KeyColor& key) {
  GdkPixbuf* swatch = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kSwatchWidth, kSwatchHeight);
  gdk_pixbuf_fill(swatch, (guint32(key.red) << 24) | (guint32(key.green) << 16) |
                              (guint32(key.blue) << 8) | 0xff);
  char text[32];
  std::snprintf(text, sizeof text, "%d, %d, %d", key.red, key.green, key.blue);
  gtk_list_store_set(dialog.keys, row, kPackedColumn, gint(PackedColourOf(key)), kSwatchColumn,
                     swatch, kTextColumn, text, -1);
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
  dialog.settings.red = keys[0].red;
  dialog.settings.green = keys[0].green;
  dialog.settings.blue = keys[0].blue;
  dialog.settings.extraKeyCount = static_cast<std::int32_t>(keys.size()) - 1;
  for (std::size_t i = 1; i < keys.size(); ++i)
    dialog.settings.extraKeys[i - 1] = PdbColorOf(keys[i]);
  gtk_widget_set_sensitive(dialog.addKey, dialog.settings.extraKeyCount < kExtraKeysMax);
  gtk_widget_set_sensitive(dialog.removeKey, dialog.settings.extraKeyCount > 0);
}

bool SelectedRow(Dialog& dialog, GtkTreeIter* row) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog.keyList));
  return gtk_tree_selection_get_selected(selection, nullptr, row) != FALSE;
}

// The request the preview keys with: the settings, with every radius in the preview's
// pixels, so that a zoomed-out preview shows the same look at its scale.
KeyRequest PreviewRequest(const Dialog& dialog) {
  KeyRequest request = RequestOf(dialog.settings);
  // Zoom 1 fits the bounds of the drawable's selected part into the preview.
  gint x = 0, y = 0, width = 1, height = 1;
  if (!gimp_drawable_mask_intersect(dialog.drawable, &x, &y, &width, &height)) {
    width = gimp_drawable_width(dialog.drawable);
  }
  const double factor = gimp_zoom_preview_get_factor(GIMP_ZOOM_PREVIEW(dialog.preview)) *
                        dialog.sourceWidth / std::max(1, width);
  const auto scaled = [&](std::int32_t radius) {
    if (radius == 0 || factor >= 1.0) return radius;
    return std::max(1, static_cast<std::int32_t>(std::lround(radius * factor)));
  };
  request.unblend = scaled(request.unblend);
  request.grow = scaled(request.grow);
  request.choke = scaled(request.choke);
  request.feather = scaled(request.feather);
  return request;
}

void LoadSource(Dialog& dialog) {
  gint width = 0, height = 0, bpp = 0;
  guchar* data =
      gimp_zoom_preview_get_source(GIMP_ZOOM_PREVIEW(dialog.preview), &width, &height, &bpp);
  if (data == nullptr || width <= 0 || height <= 0 || bpp < 3) {
    g_free(data);
    data = nullptr;
    width = height = 0;
  }
  dialog.source.assign(std::size_t{4} * std::size_t(width) * std::size_t(height), 255);
  dialog.sourceWidth = width;
  dialog.sourceHeight = height;
  if (data == nullptr) return;
  for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
    std::memcpy(dialog.source.data() + 4 * i, data + std::size_t(bpp) * i, std::min(bpp, 4));
  }
  g_free(data);
}

void ShowHint(Dialog& dialog) {
  try {
    dialog.hint.reset();
    if (dialog.sourceWidth > 0 && dialog.sourceHeight > 0) {
      dialog.hint =
          ChooseTolerance(PreviewRequest(dialog),
                          PixelImage{dialog.source.data(), dialog.sourceWidth, dialog.sourceHeight,
                                     std::ptrdiff_t{4} * dialog.sourceWidth, kRgbaLayout},
                          kPreviewThreads);
    }
  } catch (const std::bad_alloc&) {
    dialog.hint.reset();
  }
  gtk_widget_set_sensitive(dialog.autoButton, dialog.hint.has_value());
  // Without counts the strip would show a lone mark.
  gtk_widget_set_visible(dialog.histogram, dialog.hint.has_value());
  SetHistogramCounts(dialog.histogram, dialog.hint
                                           ? std::optional(dialog.hint->histogram)
                                           : std::optional<std::array<std::uint64_t, 256>>());
}

// The selection's amounts over the pixels the preview shows, at its scale; empty without a
// selection, or when GIMP cannot give them.
std::vector<std::uint8_t> ShownSelection(const Dialog& dialog, GimpPreview* preview) {
  if (gimp_selection_is_empty(dialog.image)) return {};
  gint x = 0, y = 0, width = 0, height = 0;
  if (!gimp_drawable_mask_intersect(dialog.drawable, &x, &y, &width, &height)) return {};
  // The part of the drawable the zoom preview shows, as it asks GIMP for it.
  const double zoom = gimp_zoom_preview_get_factor(GIMP_ZOOM_PREVIEW(preview));
  gint left = 0, top = 0, offsetX = 0, offsetY = 0;
  gimp_preview_untransform(preview, 0, 0, &left, &top);
  gimp_drawable_offsets(dialog.drawable, &offsetX, &offsetY);
  gint w = dialog.sourceWidth, h = dialog.sourceHeight, bpp = 0;
  guchar* mask = gimp_drawable_get_sub_thumbnail_data(
      gimp_image_get_selection(dialog.image), left + offsetX, top + offsetY,
      static_cast<gint>(width / zoom), static_cast<gint>(height / zoom), &w, &h, &bpp);
  std::vector<std::uint8_t> amounts;
  if (mask != nullptr && w == dialog.sourceWidth && h == dialog.sourceHeight && bpp == 1) {
    amounts.assign(mask, mask + std::size_t(w) * std::size_t(h));
  }
  g_free(mask);
  return amounts;
}

void DrawWithoutAlpha(const Dialog& dialog, GimpPreview* preview) {
  GimpPreviewArea* area = GIMP_PREVIEW_AREA(gimp_preview_get_area(preview));
  const gint stride = 4 * dialog.sourceWidth;
  const std::vector<std::uint8_t> selected = ShownSelection(dialog, preview);
  if (selected.empty()) {
    gimp_preview_area_draw(area, 0, 0, dialog.sourceWidth, dialog.sourceHeight, GIMP_RGBA_IMAGE,
                           dialog.keyed.data(), stride);
    return;
  }
  gimp_preview_area_mask(area, 0, 0, dialog.sourceWidth, dialog.sourceHeight, GIMP_RGBA_IMAGE,
                         dialog.source.data(), stride, dialog.keyed.data(), stride, selected.data(),
                         dialog.sourceWidth);
}

void UpdatePreview(GimpPreview* preview, Dialog* dialog) {
  const auto start = std::chrono::steady_clock::now();
  try {
    LoadSource(*dialog);
    if (dialog->sourceWidth <= 0 || dialog->sourceHeight <= 0) return;
    dialog->keyed = dialog->source;
    dialog->keyer.Key(PreviewRequest(*dialog), dialog->keyed.data(), dialog->sourceWidth,
                      dialog->sourceHeight, std::ptrdiff_t{4} * dialog->sourceWidth,
                      kPreviewThreads);
    ShowHint(*dialog);
  } catch (const std::bad_alloc&) {
    return;  // the preview keeps what it shows; OK reports the shortage
  } catch (const std::system_error&) {
    return;  // no thread to key with: likewise
  }
  if (gimp_drawable_has_alpha(dialog->drawable)) {
    // Pixels outside the selection show as they are, partly selected ones as the mix.
    gimp_preview_draw_buffer(preview, dialog->keyed.data(), 4 * dialog->sourceWidth);
  } else {
    // The layer gets its alpha channel only on OK, so its preview draws RGBA itself.
    DrawWithoutAlpha(*dialog, preview);
  }
  if (dialog->timing) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "keyfade-gimp: preview update %dx%d of a %dx%d layer: %.2f ms\n",
                 dialog->sourceWidth, dialog->sourceHeight, gimp_drawable_width(dialog->drawable),
                 gimp_drawable_height(dialog->drawable), took.count());
  }
}

void Invalidate(Dialog& dialog) {
  if (!dialog.updating) gimp_preview_invalidate(GIMP_PREVIEW(dialog.preview));
}

// The color button shows the selected key.
void ShowSelectedKey(Dialog& dialog) {
  GtkTreeIter row;
  if (!SelectedRow(dialog, &row)) return;
  gint packed = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(dialog.keys), &row, kPackedColumn, &packed, -1);
  const GimpRGB rgb = RgbOf(ColourOfPacked(guint(packed)));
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
  Invalidate(dialog);
}

// Sample the square around the pixel last picked on the preview.
void PickFromDrawable(Dialog& dialog) {
  if (!dialog.pickedAt) return;
  try {
    SetSelectedKey(dialog, SampleColor(dialog.drawable, dialog.pickedAt->first,
                                       dialog.pickedAt->second, dialog.settings.sample));
  } catch (const std::bad_alloc&) {
  }
}

void OnColorChanged(GimpColorButton* button, Dialog* dialog) {
  if (dialog->updating) return;
  GimpRGB rgb;
  gimp_color_button_get_color(button, &rgb);
  SetSelectedKey(*dialog, ColorOf(rgb));
}

// A color picked anywhere on the screen: one pixel, as the screen shows it.
void OnScreenPicked(GimpPickButton*, const GimpRGB* rgb, Dialog* dialog) {
  dialog->pickedAt.reset();
  SetSelectedKey(*dialog, ColorOf(*rgb));
}

gboolean OnPreviewPress(GtkWidget*, GdkEventButton* event, Dialog* dialog) {
  dialog->pressX = event->x;
  dialog->pressY = event->y;
  return FALSE;  // the preview still pans on a drag
}

// A click without a drag picks the selected key from the layer under the pointer.
gboolean OnPreviewRelease(GtkWidget*, GdkEventButton* event, Dialog* dialog) {
  if (event->button != 1) return FALSE;
  if (std::abs(event->x - dialog->pressX) > 2 || std::abs(event->y - dialog->pressY) > 2) {
    return FALSE;
  }
  gint x = 0, y = 0;
  gimp_preview_untransform(GIMP_PREVIEW(dialog->preview), static_cast<gint>(event->x),
                           static_cast<gint>(event->y), &x, &y);
  if (x < 0 || y < 0 || x >= gimp_drawable_width(dialog->drawable) ||
      y >= gimp_drawable_height(dialog->drawable)) {
    return FALSE;
  }
  dialog->pickedAt = std::make_pair(x, y);
  PickFromDrawable(*dialog);
  return FALSE;
}

void OnKeySelected(GtkTreeSelection*, Dialog* dialog) { ShowSelectedKey(*dialog); }

// A new key, the selected one's color to start from, selected to be picked.
void OnAddKey(GtkButton*, Dialog* dialog) {
  GtkTreeIter selected, added;
  if (!SelectedRow(*dialog, &selected)) return;
  gint packed = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(dialog->keys), &selected, kPackedColumn, &packed, -1);
  gtk_list_store_insert_after(dialog->keys, &added, &selected);
  SetRow(*dialog, &added, ColourOfPacked(guint(packed)));
  KeysFromList(*dialog);
  gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->keyList)),
                                 &added);
  Invalidate(*dialog);
}

void OnRemoveKey(GtkButton*, Dialog* dialog) {
  if (dialog->settings.extraKeyCount == 0) return;
  GtkTreeIter row;
  if (!SelectedRow(*dialog, &row)) return;
  GtkTreeIter next = row;
  const bool hasNext = gtk_tree_model_iter_next(GTK_TREE_MODEL(dialog->keys), &next);
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(dialog->keys), &row);
  gtk_list_store_remove(dialog->keys, &row);
  if (!hasNext) gtk_tree_path_prev(path);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->keyList)), path);
  gtk_tree_path_free(path);
  KeysFromList(*dialog);
  Invalidate(*dialog);
}

void OnComboChanged(GtkWidget* combo, std::int32_t* value) {
  gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(combo), value);
}

void OnScaleChanged(GtkAdjustment* adjustment, std::int32_t* value) {
  *value = static_cast<std::int32_t>(std::lround(gtk_adjustment_get_value(adjustment)));
}

void OnToggled(GtkToggleButton* toggle, std::int32_t* value) {
  *value = gtk_toggle_button_get_active(toggle) ? 1 : 0;
}

// Unblend needs the key removed, and its width shows only while it is on.
void ShowMatteState(Dialog& dialog) {
  const bool removed = dialog.settings.invert != 0;
  gtk_widget_set_sensitive(dialog.unblendOn, removed);
  if (!removed && dialog.settings.unblend > 0) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.unblendOn), FALSE);
  }
  gimp_scale_entry_set_sensitive(dialog.unblend, dialog.settings.unblend > 0);
  gtk_label_set_text(GTK_LABEL(dialog.invertWords),
                     removed ? "Removes the key colors and the colors near them; keeps the rest."
                             : "Keeps the key colors and the colors near them; removes the rest.");
}

void OnInvertToggled(GtkToggleButton*, Dialog* dialog) { ShowMatteState(*dialog); }

void OnUnblendToggled(GtkToggleButton* toggle, Dialog* dialog) {
  const bool on = gtk_toggle_button_get_active(toggle);
  if (on && dialog->settings.unblend == 0) {
    dialog->settings.unblend =
        static_cast<std::int32_t>(gtk_adjustment_get_value(GTK_ADJUSTMENT(dialog->unblend)));
  } else if (!on) {
    dialog->settings.unblend = 0;
  }
  ShowMatteState(*dialog);
}

void OnUnblendWidthChanged(GtkAdjustment* adjustment, Dialog* dialog) {
  if (dialog->settings.unblend > 0) {
    dialog->settings.unblend = static_cast<std::int32_t>(gtk_adjustment_get_value(adjustment));
  }
}

// Levels keep black below white: moving one past the other takes it along.
void OnLevelsChanged(GtkAdjustment*, Dialog* dialog) {
  if (dialog->settings.black < dialog->settings.white) return;
  if (gtk_adjustment_get_value(GTK_ADJUSTMENT(dialog->black)) >= dialog->settings.white) {
    gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog->white), dialog->settings.black + 1);
  } else {
    gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog->black), dialog->settings.white - 1);
  }
}

void OnAuto(GtkButton*, Dialog* dialog) {
  if (dialog->hint)
    gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog->tolerance), dialog->hint->tolerance);
}

void OnSampleChanged(GtkSpinButton* spin, Dialog* dialog) {
  gint size = gtk_spin_button_get_value_as_int(spin);
  if (size % 2 == 0) {
    // Typed in: the next odd size up.
    gtk_spin_button_set_value(spin, size + 1);
    return;
  }
  dialog->settings.sample = size;
  PickFromDrawable(*dialog);
}

// Every change of a control shows in the preview.
void ConnectInvalidate(gpointer instance, const char* signal, Dialog& dialog) {
  g_signal_connect_swapped(instance, signal, G_CALLBACK(Invalidate), &dialog);
}

GtkWidget* CheckBox(const char* label, std::int32_t* value, Dialog& dialog) {
  GtkWidget* box = gtk_check_button_new_with_mnemonic(label);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), *value != 0);
  g_signal_connect(box, "toggled", G_CALLBACK(OnToggled), value);
  ConnectInvalidate(box, "toggled", dialog);
  return box;
}

GtkObject* Scale(GtkWidget* table, gint row, const char* label, std::int32_t* value,
                 const IntSetting& setting, const char* tip, Dialog& dialog) {
  GtkObject* adjustment =
      gimp_scale_entry_new(GTK_TABLE(table), 0, row, label, 160, 4, *value, setting.min,
                           setting.max, 1, 10, 0, TRUE, 0, 0, tip, nullptr);
  g_signal_connect(adjustment, "value-changed", G_CALLBACK(OnScaleChanged), value);
  ConnectInvalidate(adjustment, "value-changed", dialog);
  return adjustment;
}

GtkWidget* KeyTypeCombo(Dialog& dialog) {
  GtkWidget* combo = gimp_int_combo_box_new(nullptr, 0, nullptr);
  for (std::size_t i = 0; i < kAllKeyTypeTexts.size(); ++i) {
    const std::string text(kAllKeyTypeTexts[i]);
    gimp_int_combo_box_append(GIMP_INT_COMBO_BOX(combo), GIMP_INT_STORE_VALUE, gint(i),
                              GIMP_INT_STORE_LABEL, text.c_str(), -1);
  }
  gimp_int_combo_box_connect(GIMP_INT_COMBO_BOX(combo), dialog.settings.type,
                             G_CALLBACK(OnComboChanged), &dialog.settings.type);
  ConnectInvalidate(combo, "changed", dialog);
  return combo;
}

GtkWidget* CombineCombo(Dialog& dialog) {
  GtkWidget* combo = gimp_int_combo_box_new("Replace", 0, "Multiply", 1, "Minimum", 2, nullptr);
  gimp_int_combo_box_connect(GIMP_INT_COMBO_BOX(combo), dialog.settings.combine,
                             G_CALLBACK(OnComboChanged), &dialog.settings.combine);
  ConnectInvalidate(combo, "changed", dialog);
  return combo;
}

// The list of keys with its buttons, and the color of the selected one.
GtkWidget* KeysBox(Dialog& dialog) {
  GtkWidget* box = gtk_hbox_new(FALSE, 6);
  dialog.keys = gtk_list_store_new(kColumns, G_TYPE_INT, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  dialog.keyList = gtk_tree_view_new_with_model(GTK_TREE_MODEL(dialog.keys));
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
  gimp_color_button_set_update(GIMP_COLOR_BUTTON(dialog.colorButton), TRUE);
  gimp_help_set_help_data(dialog.colorButton, "The selected key color", nullptr);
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
  g_signal_connect(dialog.removeKey, "clicked", G_CALLBACK(OnRemoveKey), &dialog);
  gtk_box_pack_start(GTK_BOX(buttons), dialog.addKey, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), dialog.removeKey, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(side), buttons, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), side, FALSE, FALSE, 0);

  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog.keyList)), "changed",
                   G_CALLBACK(OnKeySelected), &dialog);
  return box;
}

GtkWidget* SampleSpin(Dialog& dialog) {
  GtkObject* adjustment = gtk_adjustment_new(dialog.settings.sample, 1, kSampleMax, 2, 10, 0);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adjustment), 1, 0);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gimp_help_set_help_data(spin,
                          "The side of the square of pixels that a click on the preview "
                          "averages",
                          nullptr);
  g_signal_connect(spin, "value-changed", G_CALLBACK(OnSampleChanged), &dialog);
  return spin;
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
  ConnectInvalidate(dialog.unblendOn, "toggled", dialog);
  gtk_table_attach(GTK_TABLE(table), dialog.unblendOn, 0, 3, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  IntSetting width = kUnblendSetting;
  width.min = 1;
  dialog.unblend = gimp_scale_entry_new(GTK_TABLE(table), 0, 1, "Edge _width:", 160, 4,
                                        dialog.unblendWidth, width.min, width.max, 1, 5, 0, TRUE, 0,
                                        0, "The width in pixels of the soft edges", nullptr);
  g_signal_connect(dialog.unblend, "value-changed", G_CALLBACK(OnUnblendWidthChanged), &dialog);
  ConnectInvalidate(dialog.unblend, "value-changed", dialog);

  dialog.black = Scale(table, 2, "Levels _black:", &dialog.settings.black, kLevelsBlackSetting,
                       "The alpha that becomes 0; lower alphas too", dialog);
  dialog.white = Scale(table, 3, "Levels w_hite:", &dialog.settings.white, kLevelsWhiteSetting,
                       "The alpha that becomes 255; higher alphas too", dialog);
  g_signal_connect(dialog.black, "value-changed", G_CALLBACK(OnLevelsChanged), &dialog);
  g_signal_connect(dialog.white, "value-changed", G_CALLBACK(OnLevelsChanged), &dialog);
  dialog.grow = Scale(table, 4, "_Grow:", &dialog.settings.grow, kGrowSetting,
                      "Widen the kept parts by this many pixels", dialog);
  dialog.choke = Scale(table, 5, "Cho_ke:", &dialog.settings.choke, kChokeSetting,
                       "Then narrow them by this many pixels", dialog);
  dialog.feather = Scale(table, 6, "_Feather:", &dialog.settings.feather, kFeatherSetting,
                         "Soften the matte's edges over this many pixels", dialog);
  return frame;
}

// Where the dialog starts without a last run: the key color removed, and the key the
// layer's border shows most.
KeySettings StartSettings(gint32 drawable) {
  KeySettings settings;
  settings.invert = 1;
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
  dialog.updating = true;
  dialog.settings = settings;
  if (dialog.settings.sample > kSampleMax) dialog.settings.sample = kSampleMax;
  if (dialog.settings.tolerance == 0) dialog.settings.tolerance = kToleranceDefault;
  const KeySettings shown = dialog.settings;  // the handlers below write into dialog.settings
  gtk_list_store_clear(dialog.keys);
  for (const KeyColor& key : KeysOf(shown)) {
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
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(dialog.typeCombo), shown.type);
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(dialog.combineCombo), shown.combine);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.tolerance), shown.tolerance);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.curve), shown.curve != 0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.invert), shown.invert != 0);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(dialog.sample), shown.sample);
  if (shown.unblend > 0) dialog.unblendWidth = shown.unblend;
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.unblend), dialog.unblendWidth);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.unblendOn), shown.unblend > 0);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.white), shown.white);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.black), shown.black);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.grow), shown.grow);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.choke), shown.choke);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.feather), shown.feather);
  dialog.settings = shown;
  ShowMatteState(dialog);
  dialog.updating = false;
  Invalidate(dialog);
}

}  // namespace

bool RunKeyDialog(gint32 image, gint32 drawable, KeySettings& settings, bool stored) {
  gimp_ui_init("keyfade-gimp", FALSE);

  Dialog dialog;
  dialog.image = image;
  dialog.drawable = drawable;
  dialog.timing = std::getenv("KEYFADE_GIMP_TIMING") != nullptr;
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

  // At its first zoom the preview fits the whole layer (or the selection's bounds) into
  // its room, which grows with the dialog; the zoom buttons go closer.
  dialog.preview = gimp_zoom_preview_new_from_drawable_id(drawable);
  GtkWidget* area = gimp_preview_get_area(GIMP_PREVIEW(dialog.preview));
  gtk_widget_set_size_request(dialog.preview, kPreviewWidth, kPreviewHeight);
  gtk_box_pack_start(GTK_BOX(content), dialog.preview, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(content), controls, FALSE, FALSE, 0);
  g_signal_connect(dialog.preview, "invalidated", G_CALLBACK(UpdatePreview), &dialog);
  g_signal_connect_swapped(area, "size-allocate", G_CALLBACK(Invalidate), &dialog);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnPreviewPress), &dialog);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnPreviewRelease), &dialog);

  GtkWidget* table = gtk_table_new(8, 4, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_box_pack_start(GTK_BOX(controls), table, FALSE, FALSE, 0);

  GtkWidget* keysLabel = gimp_table_attach_aligned(GTK_TABLE(table), 0, 0, "Ke_ys:", 0.0, 0.0,
                                                   KeysBox(dialog), 3, FALSE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(keysLabel), dialog.keyList);
  dialog.typeCombo = KeyTypeCombo(dialog);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 1, "Key _type:", 0.0, 0.5, dialog.typeCombo, 2,
                            FALSE);
  // The histogram sits above the slider, on its axis; the slider comes first to be drawn on.
  dialog.tolerance = gimp_scale_entry_new(
      GTK_TABLE(table), 0, 3, "To_lerance:", 200, 4, dialog.settings.tolerance, kToleranceMin,
      kToleranceMax, 1, 10, 0, TRUE, 0, 0, "A higher tolerance keeps more pixels opaque", nullptr);
  g_signal_connect(dialog.tolerance, "value-changed", G_CALLBACK(OnScaleChanged),
                   &dialog.settings.tolerance);
  ConnectInvalidate(dialog.tolerance, "value-changed", dialog);
  dialog.histogram =
      NewHistogramStrip(static_cast<GtkWidget*>(GIMP_SCALE_ENTRY_SCALE(dialog.tolerance)));
  gimp_help_set_help_data(dialog.histogram,
                          "How many pixels each tolerance keeps that a lower one removes", nullptr);
  gtk_table_attach(GTK_TABLE(table), dialog.histogram, 1, 2, 2, 3, GTK_FILL, GTK_FILL, 0, 0);
  dialog.autoButton = gtk_button_new_with_mnemonic("A_uto");
  gimp_help_set_help_data(dialog.autoButton,
                          "The tolerance that best splits the layer into key and subject", nullptr);
  g_signal_connect(dialog.autoButton, "clicked", G_CALLBACK(OnAuto), &dialog);
  gtk_table_attach(GTK_TABLE(table), dialog.autoButton, 3, 4, 3, 4, GTK_FILL, GTK_SHRINK, 0, 0);

  dialog.curve = CheckBox("_Non-linear tolerance", &dialog.settings.curve, dialog);
  gtk_table_attach(GTK_TABLE(table), dialog.curve, 1, 4, 4, 5, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget* invertBox = gtk_vbox_new(FALSE, 2);
  dialog.invert = CheckBox("_Invert", &dialog.settings.invert, dialog);
  g_signal_connect(dialog.invert, "toggled", G_CALLBACK(OnInvertToggled), &dialog);
  dialog.invertWords = gtk_label_new(nullptr);
  gtk_misc_set_alignment(GTK_MISC(dialog.invertWords), 0.0, 0.5);
  gimp_label_set_attributes(GTK_LABEL(dialog.invertWords), PANGO_ATTR_STYLE, PANGO_STYLE_ITALIC,
                            -1);
  gtk_box_pack_start(GTK_BOX(invertBox), dialog.invert, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(invertBox), dialog.invertWords, FALSE, FALSE, 0);
  gtk_table_attach(GTK_TABLE(table), invertBox, 1, 4, 5, 6, GTK_FILL, GTK_FILL, 0, 0);
  dialog.combineCombo = CombineCombo(dialog);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 6, "Co_mbine with alpha:", 0.0, 0.5,
                            dialog.combineCombo, 2, FALSE);
  dialog.sample = SampleSpin(dialog);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 7, "_Sample size:", 0.0, 0.5, dialog.sample, 1,
                            TRUE);

  gtk_box_pack_start(GTK_BOX(controls), MatteFrame(dialog), FALSE, FALSE, 0);

  ShowSettings(dialog, dialog.settings);
  gtk_widget_show_all(window);
  ShowHint(dialog);
  gint response = GTK_RESPONSE_CANCEL;
  while ((response = gimp_dialog_run(GIMP_DIALOG(window))) == kResponseReset) {
    ShowSettings(dialog, start);
  }
  gtk_widget_destroy(window);
  const bool ok = response == GTK_RESPONSE_OK;
  if (ok) settings = dialog.settings;
  return ok;
}

}  // namespace keyfade::gimp
