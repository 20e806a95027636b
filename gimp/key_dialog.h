#pragma once
// The plug-in's dialog: a live preview of the drawable keyed with the settings, and every
// setting with the controls GIMP users know.

#include <libgimp/gimp.h>

#include "gimp/key_settings.h"

namespace keyfade::gimp {

// Shows the dialog over `settings` (the last run's when `stored`, else the dialog's own
// start) and waits for the user. True after OK, with `settings` holding the dialog's values;
// false after Cancel or closing, `settings` unchanged.
bool RunKeyDialog(gint32 image, gint32 drawable, KeySettings& settings, bool stored);

}  // namespace keyfade::gimp
