#include "gstreamer/element_settings.h"

#include <gst/gst.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "gstreamer/setting_enums.h"
#include "keying/packed_colour.h"

namespace keyfade::gst {
namespace {

// The properties beside the request's settings; those are the catalogue's, with the ids
// from kFirstRequestProperty on, by their place in the catalogue.
enum PropertyId : guint {
  kKeyProperty = 1,
  kKeysProperty,
  kThreadsProperty,
  kScreenProperty,
  kFirstRequestProperty,
};

// Every property may change while the pipeline plays; the next frame takes it. A controller
// may drive the numbers: the element brings them to each frame's stream time before it reads
// the frame's settings (GstBaseTransform and GstVideoFilter leave that to their subclasses).
constexpr auto kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                 GST_PARAM_MUTABLE_PLAYING);
// For the key colour and the table's integers. The enums, booleans, key array and thread count
// take kFlags alone, so a controller cannot be bound to them.
constexpr auto kControllable = static_cast<GParamFlags>(kFlags | GST_PARAM_CONTROLLABLE);

// Colours come as 0xRRGGBB or as 0xAARRGGBB, the form videotestsrc, compositor and GStreamer's
// ARGB control binding give; the alpha byte is ignored.
constexpr guint kLargestColour = G_MAXUINT32;
// A text for GLib, which keeps the pointer of a static string for the life of the class.
const char* Lasting(std::string text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(text)).c_str();
}

const char* Text(std::string_view text) { return Lasting(std::string(text)); }

// The property's description: the catalogue's, with a capital, and what 0 means and what
// the setting needs or must stay below, in the element's property names.
const char* Blurb(const SettingEntry& entry) {
  std::string blurb(entry.description);
  blurb[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(blurb[0])));
  std::vector<std::string> notes;
  if (entry.zeroIsOff) notes.emplace_back("0: off");
  if (!entry.zeroMeans.empty()) notes.push_back("0: " + std::string(entry.zeroMeans));
  if (entry.needs != Setting::None) {
    notes.push_back("needs " + std::string(EntryOf(entry.needs).names.objectProperty));
  }
  if (entry.below != Setting::None) {
    notes.push_back("below " + std::string(EntryOf(entry.below).names.objectProperty));
  }
  for (std::size_t i = 0; i < notes.size(); ++i) {
    blurb += (i == 0 ? " (" : "; ") + notes[i] + (i + 1 == notes.size() ? ")" : "");
  }
  return Lasting(std::move(blurb));
}

GParamSpec* WholeNumberSpec(Setting setting, GParamFlags flags) {
  const SettingEntry& entry = EntryOf(setting);
  return g_param_spec_int(Text(entry.names.objectProperty), Text(entry.title), Blurb(entry),
                          entry.range.min, entry.range.max, entry.range.byDefault, flags);
}

GParamSpec* FlagSpec(Setting setting, bool byDefault) {
  const SettingEntry& entry = EntryOf(setting);
  return g_param_spec_boolean(Text(entry.names.objectProperty), Text(entry.title), Blurb(entry),
                              byDefault, kFlags);
}
GParamSpec* FlagSpec(Setting setting) {
  return FlagSpec(setting, EntryOf(setting).range.byDefault != 0);
}

GParamSpec* ChoiceSpec(Setting setting, GType type) {
  const SettingEntry& entry = EntryOf(setting);
  return g_param_spec_enum(Text(entry.names.objectProperty), Text(entry.title), Blurb(entry), type,
                           entry.range.byDefault, kFlags);
}

// The catalogue's setting of the request that is the property `id`, if any.
const SettingEntry* RequestSettingOf(guint id) {
  if (id < kFirstRequestProperty || id - kFirstRequestProperty >= kSettingsCatalogue.size()) {
    return nullptr;
  }
  return &kSettingsCatalogue[id - kFirstRequestProperty];
}

// Whether the element offers the setting as one of the catalogue's request properties (the
// key colours are properties apart).
bool IsRequestProperty(const SettingEntry& entry) {
  // The element keys the screen by default, unlike the other front ends: screen is a
  // property of its own, with the element's default.
  return entry.names.objectProperty != kNotOffered && entry.id != Setting::Screen &&
         RequestValue(KeyRequest{}, entry.id);
}

GParamSpec* RequestSpec(const SettingEntry& entry) {
  switch (entry.kind) {
    case ValueKind::Flag:
      return FlagSpec(entry.id);
    case ValueKind::Choice:
      return ChoiceSpec(entry.id,
                        entry.id == Setting::Combine ? CombineEnumType() : KeyTypeEnumType());
    default:
      return WholeNumberSpec(entry.id, kControllable);
  }
}

// The extra keys' array: at most kMaxKeys - 1 of them. GLib has held each to the range
// of the element's parameter.
std::string SetExtraKeys(KeyRequest& request, const GValue* value) {
  const guint count = gst_value_array_get_size(value);
  if (count > kMaxKeys - 1) {
    return "keys takes at most " + std::to_string(kMaxKeys - 1) + " extra key colours, not " +
           std::to_string(count);
  }
  for (guint i = 0; i < count; ++i) {
    request.keys[i + 1] = ColourOfPacked(g_value_get_uint(gst_value_array_get_value(value, i)));
  }
  request.keyCount = static_cast<std::int32_t>(count) + 1;
  return {};
}

void GetExtraKeys(const KeyRequest& request, GValue* value) {
  GValue item = G_VALUE_INIT;
  g_value_init(&item, G_TYPE_UINT);
  for (std::int32_t i = 1; i < request.keyCount; ++i) {
    g_value_set_uint(&item, PackedColourOf(request.keys[static_cast<std::size_t>(i)]));
    gst_value_array_append_value(value, &item);
  }
  g_value_unset(&item);
}

// The key's words, with its default in the hex form it is written in (gst-inspect-1.0 gives
// a number's default in decimal).
const char* KeyBlurb(const KeyColor& byDefault) {
  static const std::string blurb = [&] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%06x", PackedColourOf(byDefault));
    return std::string(
               "The key colour, as 0xRRGGBB or 0xAARRGGBB (the alpha byte is ignored); with "
               "screen=true the screen's colour, which until it is set is found from the "
               "stream's first frame; default ") +
           hex;
  }();
  return blurb.c_str();
}

std::string PropertyName(const SettingEntry& entry) {
  return std::string(entry.names.objectProperty);
}

std::string PropertyOn(const SettingEntry& entry) {
  if (entry.kind == ValueKind::Flag) return PropertyName(entry) + "=true";
  return PropertyName(entry);
}

const ProblemWords kPropertyWords{.name = PropertyName, .on = PropertyOn};

}  // namespace

std::string ElementProblem(const KeyRequest& request) {
  const std::optional<SettingProblem> problem = ProblemOfRequest(request);
  if (!problem) return {};
  if (problem->setting != Setting::Screen) return WordedProblem(*problem, kPropertyWords);
  // The screen key is on by default here, so a user who sets a distance key's setting is
  // told how to have that key.
  return WordedProblem(*problem, kPropertyWords) + " (screen=false keys by distance)";
}

KeyRequest ElementDefaultRequest() {
  KeyRequest request;
  request.screen = true;
  return request;
}

void InstallSettingProperties(GObjectClass* klass) {
  const KeyRequest defaults = ElementDefaultRequest();
  g_object_class_install_property(
      klass, kKeyProperty,
      g_param_spec_uint("key", "Key colour", KeyBlurb(defaults.keys[0]), 0, kLargestColour,
                        PackedColourOf(defaults.keys[0]), kControllable));
  for (std::size_t i = 0; i < kSettingsCatalogue.size(); ++i) {
    if (IsRequestProperty(kSettingsCatalogue[i])) {
      g_object_class_install_property(klass, kFirstRequestProperty + static_cast<guint>(i),
                                      RequestSpec(kSettingsCatalogue[i]));
    }
  }
  g_object_class_install_property(
      klass, kKeysProperty,
      gst_param_spec_array(
          "keys", "Extra keys",
          Lasting("More key colours beside key, as 0xRRGGBB or 0xAARRGGBB (at most " +
                  std::to_string(EntryOf(Setting::ExtraKeys).most) +
                  "): each pixel takes the highest of their alphas"),
          g_param_spec_uint("extra-key", "Extra key", "A key colour, as 0xRRGGBB or 0xAARRGGBB", 0,
                            kLargestColour, 0, kFlags),
          kFlags));
  g_object_class_install_property(klass, kThreadsProperty,
                                  WholeNumberSpec(Setting::Threads, kFlags));
  g_object_class_install_property(klass, kScreenProperty,
                                  FlagSpec(Setting::Screen, defaults.screen));
}

std::string SetSettingProperty(ElementSettings& settings, guint id, const GValue* value) {
  KeyRequest& request = settings.request;
  if (const SettingEntry* entry = RequestSettingOf(id)) {
    const std::int64_t given = G_VALUE_HOLDS_BOOLEAN(value) ? g_value_get_boolean(value)
                               : G_VALUE_HOLDS_ENUM(value)  ? g_value_get_enum(value)
                                                            : g_value_get_int(value);
    SetRequestValue(request, entry->id, given);
    return {};
  }
  switch (id) {
    case kKeyProperty:
      request.keys[0] = ColourOfPacked(g_value_get_uint(value));
      settings.keyGiven = true;
      break;
    case kScreenProperty:
      request.screen = g_value_get_boolean(value);
      break;
    case kKeysProperty:
      return SetExtraKeys(request, value);
    case kThreadsProperty:
      settings.threads = g_value_get_int(value);
      break;
    default:
      break;
  }
  return {};
}

bool GetSettingProperty(const ElementSettings& settings, guint id, GValue* value) {
  const KeyRequest& request = settings.request;
  if (const SettingEntry* entry = RequestSettingOf(id)) {
    const auto given = static_cast<gint>(RequestValue(request, entry->id).value_or(0));
    if (G_VALUE_HOLDS_BOOLEAN(value)) {
      g_value_set_boolean(value, given != 0);
    } else if (G_VALUE_HOLDS_ENUM(value)) {
      g_value_set_enum(value, given);
    } else {
      g_value_set_int(value, given);
    }
    return true;
  }
  switch (id) {
    case kKeyProperty:
      g_value_set_uint(value, PackedColourOf(request.keys[0]));
      return true;
    case kKeysProperty:
      GetExtraKeys(request, value);
      return true;
    case kThreadsProperty:
      g_value_set_int(value, settings.threads);
      return true;
    case kScreenProperty:
      g_value_set_boolean(value, request.screen);
      return true;
    default:
      return false;
  }
}

}  // namespace keyfade::gst
