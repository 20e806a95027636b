#include "gstreamer/keyfade_element.h"

#include <gst/video/video.h>

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "gstreamer/element_settings.h"
#include "gstreamer/frame_layout.h"
#include "gstreamer/setting_enums.h"
#include "keying/image_keyer.h"
#include "keying/key_pixels.h"
#include "keying/screen_colour.h"

GST_DEBUG_CATEGORY_STATIC(keyfade_debug);
#define GST_CAT_DEFAULT keyfade_debug

namespace {

using keyfade::KeyRequest;
using keyfade::PixelImage;
using keyfade::gst::ElementSettings;

// What the element keeps besides GObject's part.
struct ElementState {
  // Written by the property setters, read at each frame's start; under the object lock.
  ElementSettings settings;
  // The rest belongs to the streaming thread (and to start, when no frame is under way).
  // The keyer keeps its threads, which sleep between frames (a player's process cannot be
  // asked to start the engine's threads sleeping), and its scratch from frame to frame.
  keyfade::ImageKeyer keyer{keyfade::KeyThreads::kSleeping};
  // The last request a frame was keyed with, for frames that meet settings which disagree
  // with each other (levels black above white, say) while an application changes them one
  // by one.
  KeyRequest lastKeyed;
  bool keyedBefore = false;
  // The problem last reported, so that a stream of frames reports it once.
  std::string reportedProblem;
  // The screen key's colour where `key` does not give it: the stream's first frame's, so
  // that it cannot flicker; the plate follows every frame.
  std::optional<keyfade::KeyColor> screenColour;
};

}  // namespace

struct _GstKeyfade {
  GstVideoFilter parent;
  ElementState* state;
};

G_DEFINE_TYPE(GstKeyfade, gst_keyfade, GST_TYPE_VIDEO_FILTER)

namespace {

GstFlowReturn KeyFrame(GstVideoFilter* filter, GstVideoFrame* frame) {
  GstKeyfade* self = GST_KEYFADE(filter);
  ElementState& state = *self->state;
  GST_OBJECT_LOCK(self);
  const ElementSettings settings = state.settings;
  GST_OBJECT_UNLOCK(self);

  const std::optional<keyfade::PixelLayout> layout =
      keyfade::gst::LayoutOf(GST_VIDEO_FRAME_FORMAT(frame));
  if (!layout) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("the frame's format is not one the element takes"),
                      (nullptr));
    return GST_FLOW_NOT_NEGOTIATED;
  }
  const PixelImage image{static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
                         GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame),
                         GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), *layout};
  KeyRequest asked = settings.request;
  if (asked.screen && !settings.keyGiven) {
    if (!state.screenColour) state.screenColour = keyfade::ScreenColourOf(image);
    asked.keys[0] = *state.screenColour;
  }

  const KeyRequest* request = &asked;
  if (std::string problem = keyfade::gst::ElementProblem(asked); !problem.empty()) {
    if (!state.keyedBefore) {
      GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, ("%s", problem.c_str()), (nullptr));
      return GST_FLOW_ERROR;
    }
    if (problem != state.reportedProblem) {
      GST_ELEMENT_WARNING(self, LIBRARY, SETTINGS,
                          ("%s; frames are keyed as before until it is put right", problem.c_str()),
                          (nullptr));
      state.reportedProblem = std::move(problem);
    }
    request = &state.lastKeyed;
  } else {
    state.lastKeyed = asked;
    state.keyedBefore = true;
    state.reportedProblem.clear();
  }

  try {
    state.keyer.Key(*request, image, settings.threads);
  } catch (const std::bad_alloc&) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("there is not enough memory to key a frame"),
                      (nullptr));
    return GST_FLOW_ERROR;
  } catch (const std::exception& e) {
    GST_ELEMENT_ERROR(self, LIBRARY, FAILED, ("%s", e.what()), (nullptr));
    return GST_FLOW_ERROR;
  }
  return GST_FLOW_OK;
}

// A controller's values at the frame's stream time, set before the frame reads its settings,
// as GStreamer's own filters do: neither base class does it.
void SyncControlledValues(GstBaseTransform* transform, GstBuffer* buffer) {
  if (transform->segment.format != GST_FORMAT_TIME) return;
  const GstClockTime streamTime =
      gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  if (GST_CLOCK_TIME_IS_VALID(streamTime)) {
    gst_object_sync_values(GST_OBJECT(transform), streamTime);
  }
}

gboolean StartStream(GstBaseTransform* transform) {
  ElementState& state = *GST_KEYFADE(transform)->state;
  state.keyedBefore = false;
  state.reportedProblem.clear();
  state.screenColour.reset();
  return TRUE;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstKeyfade* self = GST_KEYFADE(object);
  GST_OBJECT_LOCK(self);
  const std::string problem = keyfade::gst::SetSettingProperty(self->state->settings, id, value);
  GST_OBJECT_UNLOCK(self);
  // Where GLib itself refuses a value out of a property's range, it warns in the same way.
  if (!problem.empty()) g_warning("%s; %s keeps its value", problem.c_str(), pspec->name);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstKeyfade* self = GST_KEYFADE(object);
  GST_OBJECT_LOCK(self);
  const bool known = keyfade::gst::GetSettingProperty(self->state->settings, id, value);
  GST_OBJECT_UNLOCK(self);
  if (!known) G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void Finalize(GObject* object) {
  delete GST_KEYFADE(object)->state;
  G_OBJECT_CLASS(gst_keyfade_parent_class)->finalize(object);
}

}  // namespace

static void gst_keyfade_class_init(GstKeyfadeClass* klass) {
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  objectClass->set_property = SetProperty;
  objectClass->get_property = GetProperty;
  objectClass->finalize = Finalize;
  keyfade::gst::InstallSettingProperties(objectClass);
  gst_type_mark_as_plugin_api(keyfade::gst::KeyTypeEnumType(), static_cast<GstPluginAPIFlags>(0));
  gst_type_mark_as_plugin_api(keyfade::gst::CombineEnumType(), static_cast<GstPluginAPIFlags>(0));

  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      elementClass, "Colour key to alpha", "Filter/Effect/Video",
      "Keys a green or blue screen away and keeps the subject: by default each pixel's alpha "
      "and colour come from the screen behind it (screen=true, the screen's colour found from "
      "the first frame unless key gives it). With screen=false, each pixel's alpha follows its "
      "colour's distance to a key colour: the key colour opaque and farther colours fading "
      "out, or, with invert=true, the key colour transparent",
      "keyfade developers <https://keyfade.github.io/>");
  GstCaps* caps = gst_video_make_raw_caps(keyfade::gst::kKeyedFormats.data(),
                                          keyfade::gst::kKeyedFormats.size());
  gst_element_class_add_pad_template(
      elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_element_class_add_pad_template(
      elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);

  GST_BASE_TRANSFORM_CLASS(klass)->start = StartStream;
  GST_BASE_TRANSFORM_CLASS(klass)->before_transform = SyncControlledValues;
  GST_VIDEO_FILTER_CLASS(klass)->transform_frame_ip = KeyFrame;
}

static void gst_keyfade_init(GstKeyfade* self) { self->state = new ElementState(); }

namespace keyfade::gst {

gboolean RegisterKeyfadeElement(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(keyfade_debug, "keyfade", 0, "colour key to alpha");
  return gst_element_register(plugin, "keyfade", GST_RANK_NONE, GST_TYPE_KEYFADE);
}

}  // namespace keyfade::gst
