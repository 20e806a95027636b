/*
 * Draws the histogram in a drawing area that keeps its state in a Strip attached to the widget.
 * Setting counts, moving the scale or resizing it only queues a redraw; the expose handler then
 * works out everything afresh from the scale's current allocation and value. Bars and marker share
 * one mapping from value to position, which keeps them in line with the slider.
 */
#include "gimp/histogram_strip.h"

#include <algorithm>
#include <cmath>

namespace keyfade::gimp {
namespace {

constexpr gint kHeight = 36;

// Owned by the drawing area and deleted when that is destroyed; the scale is only borrowed.
struct Strip {
  GtkWidget* scale = nullptr;
  std::optional<std::array<std::uint64_t, 256>> counts;
};

Strip* StripOf(GtkWidget* widget) {
  return static_cast<Strip*>(g_object_get_data(G_OBJECT(widget), "keyfade-strip"));
}

// Where the scale puts a value: its trough less half a slider at each end.
double ValueX(GtkWidget* scale, gint width, double value) {
  gint slider = 0, trough = 0;
  gtk_widget_style_get(scale, "slider-length", &slider, "trough-border", &trough, nullptr);
  GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(scale));
  const double low = gtk_adjustment_get_lower(adjustment);
  const double high = gtk_adjustment_get_upper(adjustment);
  const double margin = trough + slider / 2.0;
  // With a slider of 30, a trough border of 1 and a width of 286, the margin is 16; on a scale
  // from 1 to 255 the value 128 lands at 16 + 127 / 254 * 254 = 143, the middle. The lower bound
  // of 1 avoids a division by zero on an empty range.
  return margin + (value - low) / std::max(1.0, high - low) * (width - 2 * margin);
}

gboolean OnExpose(GtkWidget* widget, GdkEventExpose*, gpointer) {
  Strip* strip = StripOf(widget);
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  GtkAllocation scaleArea;
  gtk_widget_get_allocation(strip->scale, &scaleArea);
  cairo_t* cr = gdk_cairo_create(gtk_widget_get_window(widget));
  // The scale may be narrower or offset within the strip's column.
  const double left = scaleArea.x - area.x;
  GtkStyle* style = gtk_widget_get_style(widget);
  if (strip->counts) {
    const auto& counts = *strip->counts;
    // counts[0] is left out because the scale starts at 1; counted here, it could flatten the
    // visible bars. When the rest are all zero the loop below does not run, so log1p(0) never
    // divides.
    const std::uint64_t most = *std::max_element(counts.begin() + 1, counts.end());
    gdk_cairo_set_source_color(cr, &style->fg[GTK_STATE_INSENSITIVE]);
    for (int t = 1; t <= 255 && most > 0; ++t) {
      if (counts[static_cast<std::size_t>(t)] == 0) continue;
      // On a log scale: one pixel and a whole screen of them both show.
      const double h = (kHeight - 2) * std::log1p(double(counts[static_cast<std::size_t>(t)])) /
                       std::log1p(double(most));
      // Each bar reaches half a step to either side of its value, so neighbours meet without gaps
      // and the marker falls in the middle of its bar.
      const double x0 = left + ValueX(strip->scale, scaleArea.width, t - 0.5);
      const double x1 = left + ValueX(strip->scale, scaleArea.width, t + 0.5);
      cairo_rectangle(cr, x0, kHeight - h, std::max(1.0, x1 - x0), h);
    }
    cairo_fill(cr);
  }
  const double value = gtk_range_get_value(GTK_RANGE(strip->scale));
  // A line one pixel wide centred on a half coordinate fills one column of pixels instead of
  // blurring over two.
  const double x = std::floor(left + ValueX(strip->scale, scaleArea.width, value)) + 0.5;
  gdk_cairo_set_source_color(cr, &style->bg[GTK_STATE_SELECTED]);
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, x, 0);
  cairo_line_to(cr, x, kHeight);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return TRUE;
}

void OnValueChanged(GtkRange*, GtkWidget* widget) { gtk_widget_queue_draw(widget); }

void OnDestroy(GtkWidget*, Strip* strip) { delete strip; }

}  // namespace

GtkWidget* NewHistogramStrip(GtkWidget* scale) {
  GtkWidget* widget = gtk_drawing_area_new();
  gtk_widget_set_size_request(widget, -1, kHeight);
  auto* strip = new Strip{scale, std::nullopt};
  g_object_set_data(G_OBJECT(widget), "keyfade-strip", strip);
  g_signal_connect(widget, "destroy", G_CALLBACK(OnDestroy), strip);
  g_signal_connect(widget, "expose-event", G_CALLBACK(OnExpose), nullptr);
  // Tied to the life of the drawing area, so the scale cannot call the handler once that widget is
  // gone.
  g_signal_connect_object(scale, "value-changed", G_CALLBACK(OnValueChanged), widget,
                          static_cast<GConnectFlags>(0));
  // Swapped, so that the redraw is queued on the strip and not on the scale that was resized.
  g_signal_connect_object(scale, "size-allocate", G_CALLBACK(gtk_widget_queue_draw), widget,
                          G_CONNECT_SWAPPED);
  return widget;
}

void SetHistogramCounts(GtkWidget* strip,
                        const std::optional<std::array<std::uint64_t, 256>>& counts) {
  StripOf(strip)->counts = counts;
  gtk_widget_queue_draw(strip);
}

}  // namespace keyfade::gimp
