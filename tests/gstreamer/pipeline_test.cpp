// The element in real pipelines: videotestsrc ! ... ! keyfade ! appsink, with a setting
// changed while frames flow, and pipelines that end before their source does.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/gstreamer/video_frames.h"

namespace keyfade::gst::test {
namespace {

constexpr GstClockTime kWait = 10 * GST_SECOND;

class Pipeline {
 public:
  explicit Pipeline(const std::string& description) {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    if (error) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
    }
  }
  ~Pipeline() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  bool valid() const { return pipeline_ != nullptr; }

  // Starts playing; false if it did not reach PLAYING within the bound.
  bool Play() {
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      return false;
    }
    GstState state = GST_STATE_NULL;
    return gst_element_get_state(pipeline_, &state, nullptr, kWait) == GST_STATE_CHANGE_SUCCESS &&
           state == GST_STATE_PLAYING;
  }

  GstElement* Element(const char* name) {
    GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), name);
    gst_object_unref(element);  // the pipeline keeps it
    return element;
  }

  // The next sample at the sink "out", or none after the bound.
  GstSample* Pull() { return gst_app_sink_try_pull_sample(GST_APP_SINK(Element("out")), kWait); }

  // The end of the stream or its error, waited for within the bound.
  GstMessageType End() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kWait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!message) return GST_MESSAGE_UNKNOWN;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    gst_message_unref(message);
    return type;
  }

  GstElement* get() const { return pipeline_; }

 private:
  GstElement* pipeline_ = nullptr;
};

Bytes RgbaOfSample(GstSample* sample, const ByteOrder& order, int width, int height) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  EXPECT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
  const Bytes rgba = AsRgba(map.data, width, height, order, width * 4);
  gst_buffer_unmap(buffer, &map);
  return rgba;
}

// While frames flow, invert changes from the test's thread. Every frame is keyed
// whole with one setting or the other, the old ones before the change and the new ones
// after it, and timestamps follow on frame by frame.
TEST(KeyfadePipelineTest, SettingChangedDuringPlaybackReachesWholeFrames) {
  constexpr int kWidth = 64, kHeight = 48, kFrames = 120, kChangeAt = 20;
  const ByteOrder& order = kByteOrders[1];  // BGRA
  Pipeline pipeline("videotestsrc pattern=smpte num-buffers=" + std::to_string(kFrames) +
                    " ! video/x-raw,format=BGRA,width=64,height=48,framerate=100/1"
                    " ! keyfade name=k screen=false key=0xffff00 tolerance=120"
                    " ! appsink name=out sync=false max-buffers=2");
  ASSERT_TRUE(pipeline.valid());
  ASSERT_TRUE(pipeline.Play());

  KeyRequest before;
  before.keys[0] = {255, 255, 0};
  before.tolerance = 120;
  KeyRequest after = before;
  after.invert = true;

  bool changed = false;
  int oldFrames = 0, newFrames = 0;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    GstSample* sample = pipeline.Pull();
    ASSERT_NE(sample, nullptr) << "no frame within 10 s";
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    EXPECT_EQ(GST_BUFFER_PTS(buffer), static_cast<GstClockTime>(i) * GST_SECOND / 100);
    Bytes rgba = RgbaOfSample(sample, order, kWidth, kHeight);
    gst_sample_unref(sample);
    const Bytes alpha = AlphaOf(rgba);
    for (std::size_t p = 3; p < rgba.size(); p += 4) rgba[p] = 255;  // videotestsrc's own
    const Bytes old = AlphaOf(EngineKeyed(before, rgba, kWidth, kHeight));
    const Bytes now = AlphaOf(EngineKeyed(after, rgba, kWidth, kHeight));
    ASSERT_NE(old, now);
    if (alpha == old) {
      EXPECT_EQ(newFrames, 0) << "an old frame after a new one";
      ++oldFrames;
    } else {
      ASSERT_EQ(alpha, now) << "a frame keyed with neither setting";
      EXPECT_TRUE(changed);
      ++newFrames;
    }
    if (i == kChangeAt) {
      g_object_set(pipeline.Element("k"), "invert", TRUE, nullptr);
      changed = true;
    }
  }
  EXPECT_GT(oldFrames, kChangeAt);
  // Those already queued behind the sink (at most a few) may still hold the old setting.
  EXPECT_GT(newFrames, kFrames - kChangeAt - 8);
  EXPECT_EQ(pipeline.End(), GST_MESSAGE_EOS);
}

// A live source stopped after a few frames, and a source that runs dry, both end cleanly.
TEST(KeyfadePipelineTest, PipelinesThatEndEarly) {
  {
    Pipeline live(
        "videotestsrc is-live=true ! video/x-raw,format=ARGB,width=320,height=240,framerate=30/1"
        " ! keyfade screen=false key=0x00ff00 invert=true ! appsink name=out max-buffers=1 "
        "drop=true");
    ASSERT_TRUE(live.valid());
    ASSERT_TRUE(live.Play());
    for (int i = 0; i < 3; ++i) {
      GstSample* sample = live.Pull();
      ASSERT_NE(sample, nullptr);
      gst_sample_unref(sample);
    }
    EXPECT_EQ(gst_element_set_state(live.get(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
  }
  {
    Pipeline dry(
        "videotestsrc num-buffers=2 ! video/x-raw,format=ABGR,width=16,height=16"
        " ! keyfade ! fakesink");
    ASSERT_TRUE(dry.valid());
    ASSERT_TRUE(dry.Play());
    EXPECT_EQ(dry.End(), GST_MESSAGE_EOS);
  }
}

// A format the element does not take is refused when the pipeline is linked, with the
// reason, before any frame.
TEST(KeyfadePipelineTest, AFormatItDoesNotTakeIsRefusedAtLinking) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      "videotestsrc num-buffers=2 ! video/x-raw,format=I420,width=16,height=16 ! keyfade ! "
      "fakesink",
      &error);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, GST_PARSE_ERROR, GST_PARSE_ERROR_LINK)) << error->message;
  EXPECT_NE(std::string(error->message).find("can't handle caps"), std::string::npos)
      << error->message;
  g_clear_error(&error);
  if (pipeline) gst_object_unref(pipeline);
}

}  // namespace
}  // namespace keyfade::gst::test
