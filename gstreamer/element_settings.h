#pragma once
// The element's properties: every setting of the keying request (keying/key_request.h),
// named in GStreamer's style with the request's ranges and defaults, and the number of
// threads a frame is keyed with. Installing them on the class, and moving a property's
// value between a GValue and the settings.

#include <glib-object.h>

#include <string>

#include "keying/key_request.h"

namespace keyfade::gst {

struct ElementSettings {
  KeyRequest request;
  int threads = 0;  // 0: every core
};

// Installs every property, with ids from 1.
void InstallSettingProperties(GObjectClass* klass);

// Sets the property `id` from `value`. Gives an empty string, or one sentence saying why the
// value was refused; the settings are then unchanged. GLib has already held the value to the
// property's range; what is checked here is what a range cannot say (the keys' array).
std::string SetSettingProperty(ElementSettings& settings, guint id, const GValue* value);

// The request's problem in the element's words: settings named as its properties
// ("levels-black"), flags given as "invert=true"; empty when there is none.
std::string SettingsProblem(const ElementSettings& settings);

// Gives false for an id that is not one of these properties.
bool GetSettingProperty(const ElementSettings& settings, guint id, GValue* value);

}  // namespace keyfade::gst
