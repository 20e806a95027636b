#pragma once
// Keying a drawable of an open image, as one step of the image's undo history.

#include <libgimp/gimp.h>

#include <string>

#include "keying/key_request.h"

namespace keyfade::gimp {

// Empty when the drawable can be keyed; otherwise one sentence that says why not (grey and
// indexed images, say).
std::string DrawableProblem(gint32 drawable);

// Adds an alpha channel when the layer has none, then gives every selected pixel the keyed
// alpha combined with its own; colors change only where the request unblends, and pixels
// outside the selection keep their alpha. GIMP merges the result through the selection, so
// a partly selected pixel gets the mix of its old and new pixel by its selection value, as
// with GIMP's own filters. Steps that look at neighbours see the layer around the selection
// too. Empty on success; otherwise one sentence, and the image is as it was apart from an
// alpha channel that was added. The drawable has no problem and `request` none.
std::string ApplyKey(gint32 image, gint32 drawable, const KeyRequest& request);

}  // namespace keyfade::gimp
