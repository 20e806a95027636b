#include "gimp/key_dialog.h"

#include <libgimp/gimpui.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "gimp/border_color.h"
#include "gimp/drawable_pixels.h"
#include "gimp/idle_threads.h"
#include "gimp/key_settings.h"
#include "gimp/rgba_keyer.h"
#include "keying/key_parameters.h"

namespace keyfade::gimp {
namespace {

constexpr gint kSampleMax = 101;

// What the dialog's handlers share.
struct Dialog {
  gint32 image = -1;
  gint32 drawable = -1;
  KeySettings settings;

  GtkWidget* preview = nullptr;
  GtkWidget* colorButton = nullptr;

  // The preview's block of the drawable, with the halo its neighbour steps look at, keyed
  // again on every change of a setting.
  Area shownArea;
  Area readArea;                     // shownArea and its halo
  std::vector<std::uint8_t> read;    // readArea as it is, RGBA
  std::vector<std::uint8_t> source;  // shownArea as it is, RGBA
  std::vector<std::uint8_t> keyed;   // shownArea as OK would leave it
  std::vector<std::uint8_t> work;
  std::vector<std::uint8_t> selected;
  RgbaKeyer keyer;

  std::optional<std::pair<gint, gint>> pickedAt;  // the last pixel picked on the preview
  gdouble pressX = 0, pressY = 0;
  bool timing = false;  // KEYFADE_GIMP_TIMING: each preview update's time on standard error
};

void ShowKeyColor(Dialog& dialog) {
  GimpRGB rgb;
  gimp_rgb_set_uchar(&rgb, static_cast<guchar>(dialog.settings.red),
                     static_cast<guchar>(dialog.settings.green),
                     static_cast<guchar>(dialog.settings.blue));
  gimp_rgb_set_alpha(&rgb, 1.0);
  // Its color-changed handler takes the colour and updates the preview.
  gimp_color_button_set_color(GIMP_COLOR_BUTTON(dialog.colorButton), &rgb);
}

void SetKeyColor(Dialog& dialog, const GimpRGB& rgb) {
  guchar r = 0, g = 0, b = 0;
  gimp_rgb_get_uchar(&rgb, &r, &g, &b);
  dialog.settings.red = r;
  dialog.settings.green = g;
  dialog.settings.blue = b;
}

// The block is read again only when the preview has moved, or the halo has grown.
void LoadBlock(Dialog& dialog, const Area& area) {
  const KeyRequest request = RequestOf(dialog.settings);
  const std::int32_t halo = HaloOf(request);
  const Span columns =
      WithHalo(Span{area.x, area.width}, halo, gimp_drawable_width(dialog.drawable));
  const Span rows =
      WithHalo(Span{area.y, area.height}, halo, gimp_drawable_height(dialog.drawable));
  const Area readArea{columns.first, rows.first, columns.count, rows.count};
  if (!dialog.read.empty() && area == dialog.shownArea && readArea == dialog.readArea) return;
  dialog.read.clear();
  dialog.read = ReadRgba(dialog.drawable, readArea);
  dialog.source.resize(std::size_t{4} * area.width * area.height);
  for (gint y = 0; y < area.height; ++y) {
    std::memcpy(dialog.source.data() + std::size_t{4} * area.width * y,
                dialog.read.data() +
                    std::size_t{4} * (std::size_t(y + area.y - readArea.y) * readArea.width +
                                      (area.x - readArea.x)),
                std::size_t{4} * area.width);
  }
  dialog.selected = ReadSelection(dialog.image, dialog.drawable, area);
  dialog.shownArea = area;
  dialog.readArea = readArea;
}

// The block keyed as OK would key it, halo and all; `keyed` gets the shown part.
void KeyBlock(Dialog& dialog) {
  const Area& r = dialog.readArea;
  const Area& a = dialog.shownArea;
  dialog.work = dialog.read;
  dialog.keyer.Key(RequestOf(dialog.settings), dialog.work.data(), r.width, r.height,
                   std::ptrdiff_t{4} * r.width);
  ReleaseIdleThreads();
  dialog.keyed.resize(dialog.source.size());
  for (gint y = 0; y < a.height; ++y) {
    std::memcpy(
        dialog.keyed.data() + std::size_t{4} * a.width * y,
        dialog.work.data() + std::size_t{4} * (std::size_t(y + a.y - r.y) * r.width + (a.x - r.x)),
        std::size_t{4} * a.width);
  }
}

void UpdatePreview(GimpPreview* preview, Dialog* dialog) {
  const auto start = std::chrono::steady_clock::now();
  Area area;
  gimp_preview_get_position(preview, &area.x, &area.y);
  gimp_preview_get_size(preview, &area.width, &area.height);
  if (area.width <= 0 || area.height <= 0) return;
  try {
    LoadBlock(*dialog, area);
    KeyBlock(*dialog);
  } catch (const std::bad_alloc&) {
    dialog->read.clear();
    return;  // the preview keeps what it shows; OK reports the shortage
  }
  GimpPreviewArea* shown = GIMP_PREVIEW_AREA(gimp_preview_get_area(preview));
  const gint stride = 4 * area.width;
  if (dialog->selected.empty()) {
    gimp_preview_area_draw(shown, 0, 0, area.width, area.height, GIMP_RGBA_IMAGE,
                           dialog->keyed.data(), stride);
  } else {
    // Unselected pixels show as they are, partly selected ones as the mix OK gives.
    gimp_preview_area_mask(shown, 0, 0, area.width, area.height, GIMP_RGBA_IMAGE,
                           dialog->source.data(), stride, dialog->keyed.data(), stride,
                           dialog->selected.data(), area.width);
  }
  if (dialog->timing) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "keyfade-gimp: preview update %dx%d of a %dx%d layer: %.2f ms\n",
                 area.width, area.height, gimp_drawable_width(dialog->drawable),
                 gimp_drawable_height(dialog->drawable), took.count());
  }
}

void Invalidate(Dialog& dialog) { gimp_preview_invalidate(GIMP_PREVIEW(dialog.preview)); }

// Sample the square around the pixel last picked on the preview.
void PickFromDrawable(Dialog& dialog) {
  if (!dialog.pickedAt) return;
  try {
    const KeyColor key = SampleColor(dialog.drawable, dialog.pickedAt->first,
                                     dialog.pickedAt->second, dialog.settings.sample);
    dialog.settings.red = key.red;
    dialog.settings.green = key.green;
    dialog.settings.blue = key.blue;
    ShowKeyColor(dialog);
  } catch (const std::bad_alloc&) {
  }
}

void OnColorChanged(GimpColorButton* button, Dialog* dialog) {
  GimpRGB rgb;
  gimp_color_button_get_color(button, &rgb);
  SetKeyColor(*dialog, rgb);
  Invalidate(*dialog);
}

// A colour picked anywhere on the screen: one pixel, as the screen shows it.
void OnScreenPicked(GimpPickButton*, const GimpRGB* rgb, Dialog* dialog) {
  dialog->pickedAt.reset();
  SetKeyColor(*dialog, *rgb);
  ShowKeyColor(*dialog);
}

gboolean OnPreviewPress(GtkWidget*, GdkEventButton* event, Dialog* dialog) {
  dialog->pressX = event->x;
  dialog->pressY = event->y;
  return FALSE;  // the preview still pans on a drag
}

// A click without a drag picks the key colour from the layer under the pointer.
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

void OnTypeChanged(GtkWidget* combo, Dialog* dialog) {
  gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(combo), &dialog->settings.type);
  Invalidate(*dialog);
}

void OnCombineChanged(GtkWidget* combo, Dialog* dialog) {
  gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(combo), &dialog->settings.combine);
  Invalidate(*dialog);
}

void OnToleranceChanged(GtkAdjustment* adjustment, Dialog* dialog) {
  dialog->settings.tolerance = static_cast<std::int32_t>(gtk_adjustment_get_value(adjustment));
  Invalidate(*dialog);
}

void OnToggled(GtkToggleButton* toggle, std::int32_t* value) {
  *value = gtk_toggle_button_get_active(toggle) ? 1 : 0;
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

GtkWidget* CheckBox(const char* label, std::int32_t* value, Dialog& dialog) {
  GtkWidget* box = gtk_check_button_new_with_mnemonic(label);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), *value != 0);
  g_signal_connect(box, "toggled", G_CALLBACK(OnToggled), value);
  g_signal_connect_swapped(box, "toggled", G_CALLBACK(gimp_preview_invalidate), dialog.preview);
  return box;
}

GtkWidget* KeyTypeCombo(Dialog& dialog) {
  GtkWidget* combo = gimp_int_combo_box_new(nullptr, 0, nullptr);
  for (std::size_t i = 0; i < kKeyTypeTexts.size(); ++i) {
    const std::string text(kKeyTypeTexts[i]);
    gimp_int_combo_box_append(GIMP_INT_COMBO_BOX(combo), GIMP_INT_STORE_VALUE, gint(i),
                              GIMP_INT_STORE_LABEL, text.c_str(), -1);
  }
  gimp_int_combo_box_connect(GIMP_INT_COMBO_BOX(combo), dialog.settings.type,
                             G_CALLBACK(OnTypeChanged), &dialog);
  return combo;
}

GtkWidget* CombineCombo(Dialog& dialog) {
  GtkWidget* combo = gimp_int_combo_box_new("Replace", 0, "Multiply", 1, "Minimum", 2, nullptr);
  gimp_int_combo_box_connect(GIMP_INT_COMBO_BOX(combo), dialog.settings.combine,
                             G_CALLBACK(OnCombineChanged), &dialog);
  return combo;
}

GtkWidget* KeyColorRow(Dialog& dialog) {
  GtkWidget* row = gtk_hbox_new(FALSE, 6);
  GimpRGB rgb;
  gimp_rgb_set_uchar(&rgb, static_cast<guchar>(dialog.settings.red),
                     static_cast<guchar>(dialog.settings.green),
                     static_cast<guchar>(dialog.settings.blue));
  dialog.colorButton = gimp_color_button_new("Key color", 64, 20, &rgb, GIMP_COLOR_AREA_FLAT);
  gimp_color_button_set_update(GIMP_COLOR_BUTTON(dialog.colorButton), TRUE);
  g_signal_connect(dialog.colorButton, "color-changed", G_CALLBACK(OnColorChanged), &dialog);
  gtk_box_pack_start(GTK_BOX(row), dialog.colorButton, FALSE, FALSE, 0);

  GtkWidget* pick = gimp_pick_button_new();
  gimp_help_set_help_data(pick, "Pick the key color from the screen", nullptr);
  g_signal_connect(pick, "color-picked", G_CALLBACK(OnScreenPicked), &dialog);
  gtk_box_pack_start(GTK_BOX(row), pick, FALSE, FALSE, 0);

  GtkWidget* hint = gtk_label_new("or click the preview");
  gtk_misc_set_alignment(GTK_MISC(hint), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(row), hint, FALSE, FALSE, 0);
  gtk_widget_show_all(row);
  return row;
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

// Where the dialog starts without a last run: the key color removed, and the key the
// layer's border shows most.
void StartSettings(Dialog& dialog) {
  dialog.settings = KeySettings{};
  dialog.settings.invert = 1;
  try {
    const std::vector<std::uint8_t> border = ReadBorder(dialog.drawable);
    if (const auto key = MostFrequentColor(border.data(), border.size() / 4)) {
      dialog.settings.red = key->red;
      dialog.settings.green = key->green;
      dialog.settings.blue = key->blue;
    }
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

bool RunKeyDialog(gint32 image, gint32 drawable, KeySettings& settings, bool stored) {
  gimp_ui_init("keyfade-gimp", FALSE);

  Dialog dialog;
  dialog.image = image;
  dialog.drawable = drawable;
  dialog.settings = settings;
  if (!stored) StartSettings(dialog);
  if (dialog.settings.sample > kSampleMax) dialog.settings.sample = kSampleMax;
  dialog.timing = std::getenv("KEYFADE_GIMP_TIMING") != nullptr;

  GtkWidget* window =
      gimp_dialog_new("Color key to alpha", "keyfade-gimp", nullptr, static_cast<GtkDialogFlags>(0),
                      // No help id: there is no page in GIMP's manual for a Help button to open.
                      gimp_standard_help_func, nullptr, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                      GTK_STOCK_OK, GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(window), GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL,
                                          -1);
  gimp_window_set_transient(GTK_WINDOW(window));

  GtkWidget* content = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window))), content, TRUE, TRUE,
                     0);

  dialog.preview = gimp_drawable_preview_new_from_drawable_id(drawable);
  gtk_box_pack_start(GTK_BOX(content), dialog.preview, TRUE, TRUE, 0);
  g_signal_connect(dialog.preview, "invalidated", G_CALLBACK(UpdatePreview), &dialog);
  GtkWidget* area = gimp_preview_get_area(GIMP_PREVIEW(dialog.preview));
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnPreviewPress), &dialog);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnPreviewRelease), &dialog);

  GtkWidget* table = gtk_table_new(7, 3, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_box_pack_start(GTK_BOX(content), table, FALSE, FALSE, 0);

  gimp_table_attach_aligned(GTK_TABLE(table), 0, 0, "Key _color:", 0.0, 0.5, KeyColorRow(dialog), 2,
                            FALSE);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 1, "Key _type:", 0.0, 0.5, KeyTypeCombo(dialog), 2,
                            FALSE);
  GtkObject* tolerance = gimp_scale_entry_new(
      GTK_TABLE(table), 0, 2, "T_olerance:", 200, 4, dialog.settings.tolerance, kToleranceMin,
      kToleranceMax, 1, 10, 0, TRUE, 0, 0, "A higher tolerance keeps more pixels opaque", nullptr);
  g_signal_connect(tolerance, "value-changed", G_CALLBACK(OnToleranceChanged), &dialog);
  gtk_table_attach(GTK_TABLE(table),
                   CheckBox("_Non-linear tolerance", &dialog.settings.curve, dialog), 1, 3, 3, 4,
                   GTK_FILL, GTK_FILL, 0, 0);
  gtk_table_attach(GTK_TABLE(table), CheckBox("_Invert", &dialog.settings.invert, dialog), 1, 3, 4,
                   5, GTK_FILL, GTK_FILL, 0, 0);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 5, "Co_mbine with alpha:", 0.0, 0.5,
                            CombineCombo(dialog), 2, FALSE);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 6, "_Sample size:", 0.0, 0.5, SampleSpin(dialog),
                            1, TRUE);

  gtk_widget_show_all(window);
  const bool ok = gimp_dialog_run(GIMP_DIALOG(window)) == GTK_RESPONSE_OK;
  gtk_widget_destroy(window);
  if (ok) settings = dialog.settings;
  return ok;
}

}  // namespace keyfade::gimp
