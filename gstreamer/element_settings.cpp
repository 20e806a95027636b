#include "gstreamer/element_settings.h"

#include <gst/gst.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "gstreamer/setting_enums.h"
#include "keying/packed_colour.h"

namespace keyfade::gst {
namespace {

enum PropertyId : guint {
  kKeyProperty = 1,
  kKeyTypeProperty,
  kToleranceProperty,
  kCurveProperty,
  kInvertProperty,
  kCombineProperty,
  kUnblendProperty,
  kLevelsBlackProperty,
  kLevelsWhiteProperty,
  kGrowProperty,
  kChokeProperty,
  kFeatherProperty,
  kKeysProperty,
  kThreadsProperty,
};

// Every property may change while the pipeline plays; the next frame takes it. A controller
// may drive the numbers: the element brings them to each frame's stream time before it reads
// the frame's settings (GstBaseTransform and GstVideoFilter leave that to their subclasses).
constexpr auto kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                 GST_PARAM_MUTABLE_PLAYING);
constexpr auto kControllable = static_cast<GParamFlags>(kFlags | GST_PARAM_CONTROLLABLE);

// Colours come as 0xRRGGBB or as 0xAARRGGBB, the form videotestsrc, compositor and GStreamer's
// ARGB control binding give; the alpha byte is ignored.
constexpr guint kLargestColour = G_MAXUINT32;
struct RangedProperty {
  PropertyId id;
  Setting setting;  // its name, nick, words, range and default: the catalogue's
  std::int32_t KeyRequest::*member;
};

const RangedProperty kRangedProperties[] = {
    {kToleranceProperty, Setting::Tolerance, &KeyRequest::tolerance},
    {kUnblendProperty, Setting::Unblend, &KeyRequest::unblend},
    {kLevelsBlackProperty, Setting::LevelsBlack, &KeyRequest::levelsBlack},
    {kLevelsWhiteProperty, Setting::LevelsWhite, &KeyRequest::levelsWhite},
    {kGrowProperty, Setting::Grow, &KeyRequest::grow},
    {kChokeProperty, Setting::Choke, &KeyRequest::choke},
    {kFeatherProperty, Setting::Feather, &KeyRequest::feather},
};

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

GParamSpec* FlagSpec(Setting setting) {
  const SettingEntry& entry = EntryOf(setting);
  return g_param_spec_boolean(Text(entry.names.objectProperty), Text(entry.title), Blurb(entry),
                              entry.range.byDefault != 0, kFlags);
}

GParamSpec* ChoiceSpec(Setting setting, GType type) {
  const SettingEntry& entry = EntryOf(setting);
  return g_param_spec_enum(Text(entry.names.objectProperty), Text(entry.title), Blurb(entry), type,
                           entry.range.byDefault, kFlags);
}

const RangedProperty* RangedPropertyOf(guint id) {
  for (const RangedProperty& p : kRangedProperties) {
    if (p.id == id) return &p;
  }
  return nullptr;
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
               "The key colour, as 0xRRGGBB or 0xAARRGGBB (the alpha byte is ignored); "
               "default ") +
           hex;
  }();
  return blurb.c_str();
}

}  // namespace

void InstallSettingProperties(GObjectClass* klass) {
  const KeyRequest defaults;
  g_object_class_install_property(
      klass, kKeyProperty,
      g_param_spec_uint("key", "Key colour", KeyBlurb(defaults.keys[0]), 0, kLargestColour,
                        PackedColourOf(defaults.keys[0]), kControllable));
  g_object_class_install_property(klass, kKeyTypeProperty,
                                  ChoiceSpec(Setting::Type, KeyTypeEnumType()));
  for (const RangedProperty& p : kRangedProperties) {
    g_object_class_install_property(klass, p.id, WholeNumberSpec(p.setting, kControllable));
  }
  g_object_class_install_property(klass, kCurveProperty, FlagSpec(Setting::Curve));
  g_object_class_install_property(klass, kInvertProperty, FlagSpec(Setting::Invert));
  g_object_class_install_property(klass, kCombineProperty,
                                  ChoiceSpec(Setting::Combine, CombineEnumType()));
  g_object_class_install_property(
      klass, kKeysProperty,
      gst_param_spec_array(
          "keys", "Extra keys",
          "More key colours beside key, as 0xRRGGBB or 0xAARRGGBB (at most 7): each pixel takes "
          "the highest of their alphas",
          g_param_spec_uint("extra-key", "Extra key", "A key colour, as 0xRRGGBB or 0xAARRGGBB", 0,
                            kLargestColour, 0, kFlags),
          kFlags));
  g_object_class_install_property(klass, kThreadsProperty,
                                  WholeNumberSpec(Setting::Threads, kFlags));
}

std::string SetSettingProperty(ElementSettings& settings, guint id, const GValue* value) {
  KeyRequest& request = settings.request;
  if (const RangedProperty* p = RangedPropertyOf(id)) {
    request.*(p->member) = g_value_get_int(value);
    return {};
  }
  switch (id) {
    case kKeyProperty:
      request.keys[0] = ColourOfPacked(g_value_get_uint(value));
      break;
    case kKeyTypeProperty:
      request.type = static_cast<KeyType>(g_value_get_enum(value));
      break;
    case kCurveProperty:
      request.curve = g_value_get_boolean(value);
      break;
    case kInvertProperty:
      request.invert = g_value_get_boolean(value);
      break;
    case kCombineProperty:
      request.combine = static_cast<Combine>(g_value_get_enum(value));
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
  if (const RangedProperty* p = RangedPropertyOf(id)) {
    g_value_set_int(value, request.*(p->member));
    return true;
  }
  switch (id) {
    case kKeyProperty:
      g_value_set_uint(value, PackedColourOf(request.keys[0]));
      return true;
    case kKeyTypeProperty:
      g_value_set_enum(value, static_cast<gint>(request.type));
      return true;
    case kCurveProperty:
      g_value_set_boolean(value, request.curve);
      return true;
    case kInvertProperty:
      g_value_set_boolean(value, request.invert);
      return true;
    case kCombineProperty:
      g_value_set_enum(value, static_cast<gint>(request.combine));
      return true;
    case kKeysProperty:
      GetExtraKeys(request, value);
      return true;
    case kThreadsProperty:
      g_value_set_int(value, settings.threads);
      return true;
    default:
      return false;
  }
}

}  // namespace keyfade::gst
