#pragma once
// The element `keyfade`: keys every video frame's alpha in place, byte for byte as the
// engine keys an image (keying/key_pixels.h). It takes RGBA, BGRA, ARGB and ABGR with any
// row stride and passes caps and timestamps through. Its properties are the keying request's
// settings (gstreamer/element_settings.h); each frame takes a copy of them made as it starts,
// so a change while playing reaches the next frame and never part of one.

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

#define GST_TYPE_KEYFADE (gst_keyfade_get_type())
G_DECLARE_FINAL_TYPE(GstKeyfade, gst_keyfade, GST, KEYFADE, GstVideoFilter)

G_END_DECLS

namespace keyfade::gst {

// Registers the element with the plugin.
gboolean RegisterKeyfadeElement(GstPlugin* plugin);

}  // namespace keyfade::gst
