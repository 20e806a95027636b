// The plugin `keyfade` (libgstkeyfade.so), holding the one element of the same name.
#include <gst/gst.h>

#include "gstreamer/keyfade_element.h"

namespace {

gboolean InitPlugin(GstPlugin* plugin) { return keyfade::gst::RegisterKeyfadeElement(plugin); }

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, keyfade,
                  "Colour key to alpha with keyfade's engine", InitPlugin, KEYFADE_VERSION,
                  "MIT/X11", "keyfade", "https://keyfade.github.io/")
