#pragma once
// A strip above a horizontal scale that draws a histogram of its values on the scale's own
// axis, with the scale's current value marked.

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <optional>

namespace keyfade::gimp {

// `scale` is a GtkHScale over the values 1..255 (counts[1..255]). The strip follows its
// value; SetHistogramCounts gives it counts, and none hides the bars.
GtkWidget* NewHistogramStrip(GtkWidget* scale);
void SetHistogramCounts(GtkWidget* strip,
                        const std::optional<std::array<std::uint64_t, 256>>& counts);

}  // namespace keyfade::gimp
