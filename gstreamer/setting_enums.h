#pragma once
// The element's enumerated settings as GLib enum types: the key type (named as the batch
// tool names it, described by the filter's texts) and how the keyed alpha meets the
// frame's own.

#include <glib-object.h>

namespace keyfade::gst {

// "KeyfadeKeyType": values 0.. in KeyType's order, nick "rgb", name "RGB difference", ...
GType KeyTypeEnumType();
// "KeyfadeCombine": replace, multiply, min.
GType CombineEnumType();

}  // namespace keyfade::gst
