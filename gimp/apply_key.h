#pragma once
// Keying a drawable of an open image, as one step of the image's undo history.

#include <libgimp/gimp.h>

#include <string>

#include "gimp/key_settings.h"

namespace keyfade::gimp {

// Empty when the drawable can be keyed; otherwise one sentence that says why not (grey and
// indexed images, say).
std::string DrawableProblem(gint32 drawable);

// Adds an alpha channel when the layer has none, then gives every selected pixel the keyed
// alpha combined with its own; colours are never changed, and pixels outside the selection
// keep their alpha. GIMP merges the result through the selection, so a partly selected pixel
// gets the mix of its old and new alpha by its selection value, as with GIMP's own filters.
// Empty on success; otherwise one sentence, and the image is as it was apart from an alpha
// channel that was added. The drawable has no problem and `settings` none.
std::string ApplyKey(gint32 image, gint32 drawable, const KeySettings& settings);

}  // namespace keyfade::gimp
