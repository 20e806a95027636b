#include "gimp/key_preview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "gimp/histogram_strip.h"
#include "gimp/key_list.h"

namespace keyfade::gimp {
namespace {

// The preview's room before the dialog is resized.
constexpr gint kPreviewWidth = 520;
constexpr gint kPreviewHeight = 520;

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

gboolean RunRequestedUpdate(gpointer data) {
  Dialog& dialog = *static_cast<Dialog*>(data);
  dialog.previewRequest = 0;
  if (gimp_preview_get_update(GIMP_PREVIEW(dialog.preview))) {
    UpdatePreview(GIMP_PREVIEW(dialog.preview), &dialog);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkWidget* NewKeyPreview(Dialog& dialog) {
  // At its first zoom the preview fits the whole layer (or the selection's bounds) into
  // its room, which grows with the dialog; the zoom buttons go closer.
  dialog.preview = gimp_zoom_preview_new_from_drawable_id(dialog.drawable);
  GtkWidget* area = gimp_preview_get_area(GIMP_PREVIEW(dialog.preview));
  gtk_widget_set_size_request(dialog.preview, kPreviewWidth, kPreviewHeight);
  // The preview's own changes (zoom, scrolling, its Preview box) come through GimpPreview,
  // which waits for them to rest; the settings' changes come through RequestPreview.
  g_signal_connect(dialog.preview, "invalidated", G_CALLBACK(UpdatePreview), &dialog);
  g_signal_connect_swapped(area, "size-allocate", G_CALLBACK(RequestPreview), &dialog);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnPreviewPress), &dialog);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnPreviewRelease), &dialog);
  return dialog.preview;
}

// GimpPreview's own invalidation waits until its requests rest for 200 ms, so a slider
// dragged on and on would show nothing until it stops. An idle source instead runs after the
// events and redraws the main loop has waiting, the slider's own among them: one update at a
// time, each with the settings of its start, and the last with the latest.
void RequestPreview(Dialog& dialog) {
  if (dialog.updating || dialog.previewRequest != 0) return;
  dialog.previewRequest = g_idle_add(RunRequestedUpdate, &dialog);
}

void CancelPreviewRequest(Dialog& dialog) {
  if (dialog.previewRequest != 0) g_source_remove(dialog.previewRequest);
  dialog.previewRequest = 0;
}

void ShowHint(Dialog& dialog) {
  const std::optional<ToleranceChoice>* hint =
      dialog.layerHint.For(dialog.drawable, RequestOf(dialog.settings), [&dialog] {
        if (dialog.timing) {
          std::fprintf(stderr, "keyfade-gimp: tolerance hint counted over the layer: %.2f ms\n",
                       dialog.layerHint.lastCount().count());
        }
        ShowHint(dialog);
      });
  // While the layer is counted, Auto waits and the strip keeps the last counts it showed.
  gtk_widget_set_sensitive(dialog.autoButton, hint != nullptr && hint->has_value());
  if (hint == nullptr) {
    if (!dialog.hint) gtk_widget_set_visible(dialog.histogram, FALSE);
    return;
  }
  dialog.hint = *hint;
  // Without counts the strip would show a lone mark.
  gtk_widget_set_visible(dialog.histogram, dialog.hint.has_value());
  SetHistogramCounts(dialog.histogram, dialog.hint
                                           ? std::optional(dialog.hint->histogram)
                                           : std::optional<std::array<std::uint64_t, 256>>());
}

}  // namespace keyfade::gimp
