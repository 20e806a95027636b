#pragma once
// What the parts of the plug-in's dialog share: its widgets, the settings they show, and the
// preview's pixels.

#include <libgimp/gimp.h>
// after gimp.h, which it needs
#include <libgimp/gimpui.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "gimp/key_settings.h"
#include "gimp/layer_hint.h"
#include "gimp/rgba_keyer.h"

namespace keyfade::gimp {

// The preview's pixels are few: a few threads key them in about a millisecond, and only
// those few spin on for a moment after each update (the OpenMP runtime's default), where
// every core's threads would take the cores GIMP and the X server draw with.
inline constexpr int kPreviewThreads = 4;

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
  guint previewRequest = 0;  // the idle source of an update asked for, if any
  // Auto's choice and the strip's counts, over the pixels OK counts for tolerance 0.
  LayerHint layerHint;
  std::optional<ToleranceChoice> hint;

  std::optional<std::pair<gint, gint>> pickedAt;  // the last pixel picked on the preview
  gdouble pressX = 0, pressY = 0;
  bool timing = false;  // KEYFADE_GIMP_TIMING: each preview update's time on standard error
};

}  // namespace keyfade::gimp
