#pragma once
// The element's properties: every setting of the keying request (keying/key_request.h),
// named in GStreamer's style with the request's ranges and defaults, and the number of
// threads a frame is keyed with. Installing them on the class, and moving a property's
// value between a GValue and the settings.

#include <glib-object.h>

#include <string>

#include "keying/key_request.h"

namespace keyfade::gst {

// The element's own defaults: unlike the other front ends, it removes a green (or blue)
// screen and keeps the subject when nothing is set, with the screen key, whose colour it
// finds from the stream's first frame until `key` gives it.
KeyRequest ElementDefaultRequest();

struct ElementSettings {
  KeyRequest request = ElementDefaultRequest();
  int threads = 0;        // 0: every core
  bool keyGiven = false;  // whether `key` was set: the screen key's colour, then
};

// The first problem of the request in the element's words: settings named as its properties
// ("levels-black", "invert=true"), and for the screen key's, how to key by distance; empty
// when it can be keyed.
std::string ElementProblem(const KeyRequest& request);

// Installs every property, with ids from 1.
void InstallSettingProperties(GObjectClass* klass);

// Sets the property `id` from `value`. Gives an empty string, or one sentence saying why the
// value was refused; the settings are then unchanged. GLib has already held the value to the
// property's range; what is checked here is what a range cannot say (the keys' array).
std::string SetSettingProperty(ElementSettings& settings, guint id, const GValue* value);

// Gives false for an id that is not one of these properties.
bool GetSettingProperty(const ElementSettings& settings, guint id, GValue* value);

}  // namespace keyfade::gst
