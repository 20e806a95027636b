// The element in a harness: each frame's bytes against keyfade-batch --raw and the engine,
// settings changed between frames, and the frames and caps it refuses.
#include <gst/check/gstharness.h>
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "keying/screen_colour.h"
#include "tests/gstreamer/video_frames.h"

namespace keyfade::gst::test {
namespace {

std::string CapsText(const char* format, int width, int height) {
  return "video/x-raw,format=" + std::string(format) + ",width=" + std::to_string(width) +
         ",height=" + std::to_string(height) + ",framerate=30/1";
}

// "name=value name=value ..." set on the element as gst-launch-1.0 sets them.
void SetProperties(GstElement* element, const std::string& settings) {
  std::size_t start = 0;
  while (start < settings.size()) {
    std::size_t end = settings.find(' ', start);
    if (end == std::string::npos) end = settings.size();
    const std::string pair = settings.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    ASSERT_NE(equals, std::string::npos) << pair;
    const std::string name = pair.substr(0, equals);
    GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name.c_str());
    ASSERT_NE(pspec, nullptr) << name;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, pspec->value_type);
    ASSERT_TRUE(gst_value_deserialize_with_pspec(&value, pair.substr(equals + 1).c_str(), pspec))
        << pair;
    g_object_set_property(G_OBJECT(element), name.c_str(), &value);
    g_value_unset(&value);
    start = end + 1;
  }
}

// A harness around one keyfade element, with a bus to read its messages from.
class Keyfade {
 public:
  // `screen`: the element's default, the screen key; the distance key's cases turn it off.
  explicit Keyfade(const std::string& caps, bool screen = false)
      : harness_(gst_harness_new("keyfade")), bus_(gst_bus_new()) {
    if (!screen) g_object_set(harness_->element, "screen", FALSE, nullptr);
    gst_element_set_bus(harness_->element, bus_);
    gst_harness_set_src_caps_str(harness_, caps.c_str());
  }
  ~Keyfade() {
    gst_harness_teardown(harness_);
    gst_object_unref(bus_);
  }
  Keyfade(const Keyfade&) = delete;
  Keyfade& operator=(const Keyfade&) = delete;

  GstElement* element() const { return harness_->element; }
  GstHarness* harness() const { return harness_; }

  // Pushes the frame and gives the bytes that came out, in the frame's own layout.
  Bytes Key(const Bytes& bytes, const ByteOrder& order, int width, int height, int stride,
            GstFlowReturn* flow = nullptr) {
    const GstFlowReturn result =
        gst_harness_push(harness_, FrameBuffer(bytes, order.format, width, height, stride));
    if (flow) *flow = result;
    GstBuffer* out = gst_harness_try_pull(harness_);
    if (!out) return {};
    Bytes data(gst_buffer_get_size(out));
    gst_buffer_extract(out, 0, data.data(), data.size());
    gst_buffer_unref(out);
    return data;
  }

  // The texts of the warnings (or errors) posted since the last call.
  std::vector<std::string> Messages(GstMessageType type) {
    std::vector<std::string> texts;
    while (GstMessage* message = gst_bus_pop_filtered(bus_, type)) {
      GError* error = nullptr;
      if (type == GST_MESSAGE_WARNING) gst_message_parse_warning(message, &error, nullptr);
      if (type == GST_MESSAGE_ERROR) gst_message_parse_error(message, &error, nullptr);
      texts.emplace_back(error ? error->message : "");
      g_clear_error(&error);
      gst_message_unref(message);
    }
    return texts;
  }

 private:
  GstHarness* harness_;
  GstBus* bus_;
};

// Records the plugin's own GLib warnings (its log domain) while it lives.
class PluginWarnings {
 public:
  PluginWarnings() {
    id_ = g_log_set_handler("keyfade", G_LOG_LEVEL_WARNING, &PluginWarnings::Record, this);
  }
  ~PluginWarnings() { g_log_remove_handler("keyfade", id_); }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  static void Record(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
    static_cast<PluginWarnings*>(self)->texts_.emplace_back(message);
  }
  guint id_ = 0;
  std::vector<std::string> texts_;
};

struct BatchCase {
  const char* name;
  const char* properties;
  std::vector<std::string> options;
  KeyColor near;  // where most test pixels lie
};

const BatchCase kBatchCases[] = {
    {"rgb", "key=0x30c050", {"--key", "48,192,80"}, {48, 192, 80}},
    {"hsv curve",
     "key=0x30c050 key-type=hsv tolerance=200 curve=true",
     {"--key", "48,192,80", "--type", "hsv", "--tolerance", "200", "--curve"},
     {48, 192, 80}},
    {"h invert",
     "key=0xe01010 key-type=h invert=true tolerance=60",
     {"--key", "224,16,16", "--type", "h", "--invert", "--tolerance", "60"},
     {224, 16, 16}},
    {"s multiply",
     "key=0x808080 key-type=s combine=multiply",
     {"--key", "128,128,128", "--type", "s", "--combine", "multiply"},
     {128, 128, 128}},
    {"v min invert, three threads",
     "key=0x202020 key-type=v combine=min invert=true tolerance=250 threads=3",
     {"--key", "32,32,32", "--type", "v", "--combine", "min", "--invert", "--tolerance", "250"},
     {32, 32, 32}},
    {"h wrapped",
     "key=0xe01010 key-type=h-wrap tolerance=90",
     {"--key", "224,16,16", "--type", "h-wrap", "--tolerance", "90"},
     {224, 16, 16}},
    {"hsv wrapped, three keys",
     "key=0x30c050 key-type=hsv-wrap keys=<0xc03050,0x5030c0>",
     {"--key", "48,192,80", "--key", "192,48,80", "--key", "80,48,192", "--type", "hsv-wrap"},
     {48, 192, 80}},
    {"unblend and levels",
     "key=0x30c050 invert=true unblend=2 levels-black=20 levels-white=230",
     {"--key", "48,192,80", "--invert", "--unblend", "2", "--levels", "20,230"},
     {48, 192, 80}},
    {"grow, choke and feather on two threads",
     "key=0x30c050 grow=2 choke=1 feather=1 threads=2",
     {"--key", "48,192,80", "--grow", "2", "--choke", "1", "--feather", "1"},
     {48, 192, 80}},
    {"screen key", "screen=true", {"--screen"}, {48, 192, 80}},
    {"screen key with its colour",
     "screen=true key=0x30c050 tolerance=150 choke=1",
     {"--screen", "--key", "48,192,80", "--tolerance", "150", "--choke", "1"},
     {48, 192, 80}},
};

// Every format, with 12 bytes of padding after each row: the colours and the padding come
// out as they went in, and the alpha as keyfade-batch keys the same RGBA frame.
TEST(KeyfadeElementTest, KeysEveryFormatAsTheBatchTool) {
  constexpr int kWidth = 37, kHeight = 9, kStride = kWidth * 4 + 12;
  for (const BatchCase& c : kBatchCases) {
    SCOPED_TRACE(c.name);
    const Bytes rgba = TestPixels(kWidth, kHeight, c.near, 7);
    const Bytes expected = BatchKeyed(c.options, kWidth, kHeight, rgba);
    ASSERT_EQ(expected.size(), rgba.size());
    for (const ByteOrder& order : kByteOrders) {
      SCOPED_TRACE(order.name);
      Keyfade keyfade(CapsText(order.name, kWidth, kHeight));
      SetProperties(keyfade.element(), c.properties);
      const Bytes in = Rearranged(rgba, kWidth, kHeight, order, kStride);
      const Bytes out = keyfade.Key(in, order, kWidth, kHeight, kStride);
      ASSERT_EQ(out.size(), in.size());
      EXPECT_EQ(AsRgba(out.data(), kWidth, kHeight, order, kStride), expected);
      for (int y = 0; y < kHeight; ++y) {
        for (int i = kWidth * 4; i < kStride; ++i) ASSERT_EQ(out[y * kStride + i], kPadding);
      }
    }
  }
}

// A frame large enough to be keyed in several bands side by side, on any number of threads,
// gives the whole frame's bytes, with one key or several; so does a request whose steps
// look at neighbours, which the engine keys whole.
TEST(KeyfadeElementTest, FramesKeyedInBandsEqualTheWholeFrame) {
  constexpr int kWidth = 300, kHeight = 350, kStride = kWidth * 4 + 8;
  const ByteOrder& order = kByteOrders[2];  // ARGB
  const Bytes rgba = TestPixels(kWidth, kHeight, {20, 200, 90}, 11);
  struct Case {
    const char* properties;
    KeyRequest request;
  };
  KeyRequest plain;
  plain.keys[0] = {20, 200, 90};
  KeyRequest several = plain;
  several.type = KeyType::HsvDifference;
  several.curve = true;
  several.invert = true;
  several.combine = Combine::Multiply;
  several.keys[1] = {200, 20, 90};
  several.keyCount = 2;
  KeyRequest refined = plain;
  refined.levelsBlack = 40;
  refined.levelsWhite = 200;
  const Case cases[] = {
      {"key=0x14c85a", plain},
      {"key=0x14c85a key-type=hsv curve=true invert=true combine=multiply keys=<0xc8145a>",
       several},
      {"key=0x14c85a levels-black=40 levels-white=200", refined},
  };
  for (const Case& c : cases) {
    const Bytes expected = EngineKeyed(c.request, rgba, kWidth, kHeight);
    Keyfade keyfade(CapsText(order.name, kWidth, kHeight));
    SetProperties(keyfade.element(), c.properties);
    // One element throughout: more threads than before, fewer, all, one, and the same again.
    for (const char* threads : {"2", "3", "0", "1", "3", "3"}) {
      SCOPED_TRACE(std::string(c.properties) + " threads=" + threads);
      SetProperties(keyfade.element(), std::string("threads=") + threads);
      const Bytes out = keyfade.Key(Rearranged(rgba, kWidth, kHeight, order, kStride), order,
                                    kWidth, kHeight, kStride);
      ASSERT_EQ(out.size(), std::size_t{kStride} * kHeight);
      EXPECT_EQ(AsRgba(out.data(), kWidth, kHeight, order, kStride), expected);
    }
  }
}

// A green screen, unevenly lit, with a soft red subject in the middle.
Bytes ScreenShot(int width, int height, int greenAtTop) {
  Bytes rgba(static_cast<std::size_t>(width * height * 4));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
      const double d = std::hypot(x - width / 2.0, y - height / 2.0);
      const double a = std::clamp((height / 4.0 - d) / 3.0, 0.0, 1.0);
      const double screen[3] = {30.0 + 20.0 * x / width, greenAtTop - 40.0 * y / height, 50.0};
      const double subject[3] = {210, 40, 30};
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<std::uint8_t>(std::lround(a * subject[c] + (1 - a) * screen[c]));
      }
      p[3] = 255;
    }
  }
  return rgba;
}

// With nothing set, the element removes the screen and keeps the subject: the screen key,
// its colour found from the first frame and kept for the frames after it.
TEST(KeyfadeElementTest, ItsDefaultsRemoveAGreenScreen) {
  constexpr int kWidth = 96, kHeight = 64;
  const ByteOrder& order = kByteOrders[0];
  Keyfade keyfade(CapsText(order.name, kWidth, kHeight), true);
  const Bytes first = ScreenShot(kWidth, kHeight, 230);
  const Bytes out = keyfade.Key(first, order, kWidth, kHeight, kWidth * 4);
  EXPECT_EQ(AsRgba(out.data(), kWidth, kHeight, order, kWidth * 4),
            BatchKeyed({"--screen"}, kWidth, kHeight, first));
  const Bytes alpha = AlphaOf(AsRgba(out.data(), kWidth, kHeight, order, kWidth * 4));
  EXPECT_EQ(alpha[0], 0);
  EXPECT_EQ(alpha[alpha.size() - 1], 0);
  EXPECT_EQ(alpha[static_cast<std::size_t>(kHeight / 2 * kWidth + kWidth / 2)], 255);

  // A later frame, lit differently, keys against the first frame's colour.
  const Bytes later = ScreenShot(kWidth, kHeight, 200);
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  Bytes firstFrame = first;
  const PixelImage image{firstFrame.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout};
  request.keys[0] = ScreenColourOf(image);
  request.keyCount = 1;
  const Bytes next = keyfade.Key(later, order, kWidth, kHeight, kWidth * 4);
  EXPECT_EQ(AsRgba(next.data(), kWidth, kHeight, order, kWidth * 4),
            EngineKeyed(request, later, kWidth, kHeight));
  gboolean screen = FALSE;
  g_object_get(keyfade.element(), "screen", &screen, nullptr);
  EXPECT_TRUE(screen);
}

// The frame's timestamps and the caps come out as they went in.
TEST(KeyfadeElementTest, PassesTimestampsAndCapsThrough) {
  const std::string caps = CapsText("BGRA", 8, 4);
  Keyfade keyfade(caps);
  GstBuffer* in = FrameBuffer(Bytes(8 * 4 * 4, 9), GST_VIDEO_FORMAT_BGRA, 8, 4, 32);
  GST_BUFFER_PTS(in) = 5 * GST_SECOND;
  GST_BUFFER_DTS(in) = 4 * GST_SECOND;
  GST_BUFFER_DURATION(in) = GST_SECOND / 30;
  GST_BUFFER_OFFSET(in) = 150;
  ASSERT_EQ(gst_harness_push(keyfade.harness(), in), GST_FLOW_OK);
  GstBuffer* out = gst_harness_pull(keyfade.harness());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(GST_BUFFER_PTS(out), 5 * GST_SECOND);
  EXPECT_EQ(GST_BUFFER_DTS(out), 4 * GST_SECOND);
  EXPECT_EQ(GST_BUFFER_DURATION(out), GST_SECOND / 30);
  EXPECT_EQ(GST_BUFFER_OFFSET(out), 150u);
  gst_buffer_unref(out);

  GstCaps* expected = gst_caps_from_string(caps.c_str());
  GstPad* src = gst_element_get_static_pad(keyfade.element(), "src");
  GstCaps* current = gst_pad_get_current_caps(src);
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(gst_caps_is_equal(current, expected));
  gst_caps_unref(current);
  gst_object_unref(src);
  gst_caps_unref(expected);
}

KeyRequest RequestWith(KeyColor key, KeyType type, int tolerance, bool invert) {
  KeyRequest request;
  request.keys[0] = key;
  request.type = type;
  request.tolerance = tolerance;
  request.invert = invert;
  return request;
}

// Each frame is keyed with the settings of its own start, and a change lands on the next
// frame; settings that contradict each other keep the last ones that held, with one warning.
TEST(KeyfadeElementTest, SettingsChangedBetweenFramesReachTheNextFrame) {
  constexpr int kWidth = 16, kHeight = 8;
  const ByteOrder& rgba = kByteOrders[0];
  const Bytes frame = TestPixels(kWidth, kHeight, {40, 90, 200}, 3);
  Keyfade keyfade(CapsText("RGBA", kWidth, kHeight));
  const auto key = [&] { return AlphaOf(keyfade.Key(frame, rgba, kWidth, kHeight, kWidth * 4)); };
  const auto engine = [&](const KeyRequest& r) {
    return AlphaOf(EngineKeyed(r, frame, kWidth, kHeight));
  };

  SetProperties(keyfade.element(), "key=0x285ac8 tolerance=100");
  const KeyRequest first = RequestWith({40, 90, 200}, KeyType::RgbDifference, 100, false);
  EXPECT_EQ(key(), engine(first));

  SetProperties(keyfade.element(), "key-type=hsv invert=true tolerance=220");
  KeyRequest second = RequestWith({40, 90, 200}, KeyType::HsvDifference, 220, true);
  ASSERT_NE(engine(second), engine(first));
  EXPECT_EQ(key(), engine(second));

  // Levels black at or above white: the frames keep the last settings that held.
  SetProperties(keyfade.element(), "levels-white=100 levels-black=150");
  EXPECT_EQ(key(), engine(second));
  EXPECT_EQ(key(), engine(second));
  const std::vector<std::string> warnings = keyfade.Messages(GST_MESSAGE_WARNING);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("levels-black must be below levels-white"), std::string::npos)
      << warnings[0];
  SetProperties(keyfade.element(), "levels-white=200");
  second.levelsBlack = 150;
  second.levelsWhite = 200;
  EXPECT_EQ(key(), engine(second));
  EXPECT_TRUE(keyfade.Messages(GST_MESSAGE_ERROR).empty());
}

// A controller bound to tolerance moves it from frame to frame, by each frame's stream time.
TEST(KeyfadeElementTest, AControllerDrivesTheToleranceFrameByFrame) {
  constexpr int kWidth = 16, kHeight = 8;
  const ByteOrder& rgba = kByteOrders[0];
  const Bytes frame = TestPixels(kWidth, kHeight, {40, 90, 200}, 7);
  Keyfade keyfade(CapsText("RGBA", kWidth, kHeight));
  SetProperties(keyfade.element(), "key=0x285ac8");

  // 1 at 0 s to 201 at 2 s: 1 + 100 per second, whole numbers at every half second.
  GstControlSource* source = gst_interpolation_control_source_new();
  g_object_set(source, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
  GstTimedValueControlSource* timed = GST_TIMED_VALUE_CONTROL_SOURCE(source);
  ASSERT_TRUE(gst_timed_value_control_source_set(timed, 0, 1.0));
  ASSERT_TRUE(gst_timed_value_control_source_set(timed, 2 * GST_SECOND, 201.0));
  ASSERT_TRUE(gst_object_add_control_binding(
      GST_OBJECT(keyfade.element()),
      gst_direct_control_binding_new_absolute(GST_OBJECT(keyfade.element()), "tolerance", source)));
  gst_object_unref(source);

  for (int half = 0; half <= 5; ++half) {
    const int tolerance = std::min(201, 1 + 50 * half);
    SCOPED_TRACE(tolerance);
    GstBuffer* in = FrameBuffer(frame, rgba.format, kWidth, kHeight, kWidth * 4);
    GST_BUFFER_PTS(in) = half * GST_SECOND / 2;
    ASSERT_EQ(gst_harness_push(keyfade.harness(), in), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(keyfade.harness());
    ASSERT_NE(out, nullptr);
    Bytes data(gst_buffer_get_size(out));
    gst_buffer_extract(out, 0, data.data(), data.size());
    gst_buffer_unref(out);
    EXPECT_EQ(
        AlphaOf(data),
        AlphaOf(EngineKeyed(RequestWith({40, 90, 200}, KeyType::RgbDifference, tolerance, false),
                            frame, kWidth, kHeight)));
    gint now = 0;
    g_object_get(keyfade.element(), "tolerance", &now, nullptr);
    EXPECT_EQ(now, tolerance);
  }
}

// The key colour may come as 0xAARRGGBB, as videotestsrc and compositor give colours: the
// alpha byte is ignored, for the key and for the extra keys.
TEST(KeyfadeElementTest, KeyColoursTakeTheArgbFormAndIgnoreItsAlpha) {
  constexpr int kWidth = 12, kHeight = 6;
  const ByteOrder& rgba = kByteOrders[0];
  const Bytes frame = TestPixels(kWidth, kHeight, {48, 192, 80}, 9);
  Keyfade keyfade(CapsText("RGBA", kWidth, kHeight));
  PluginWarnings warnings;
  SetProperties(keyfade.element(), "key=0xff30c050 keys=<0x80c03050> tolerance=150");
  KeyRequest request = RequestWith({48, 192, 80}, KeyType::RgbDifference, 150, false);
  request.keys[1] = {192, 48, 80};
  request.keyCount = 2;
  EXPECT_EQ(AlphaOf(keyfade.Key(frame, rgba, kWidth, kHeight, kWidth * 4)),
            AlphaOf(EngineKeyed(request, frame, kWidth, kHeight)));
  guint key = 0;
  g_object_get(keyfade.element(), "key", &key, nullptr);
  EXPECT_EQ(key, 0x30c050u);
  EXPECT_TRUE(warnings.texts().empty());
}

// Extra keys: each pixel takes the highest alpha; more keys than the request holds are
// refused whole, with a warning, and the keys stay as they were.
TEST(KeyfadeElementTest, ExtraKeysAndTheirLimit) {
  constexpr int kWidth = 12, kHeight = 6;
  const Bytes frame = TestPixels(kWidth, kHeight, {200, 40, 40}, 5);
  Keyfade keyfade(CapsText("ABGR", kWidth, kHeight));
  const ByteOrder& abgr = kByteOrders[3];
  const auto key = [&] {
    const Bytes out = keyfade.Key(Rearranged(frame, kWidth, kHeight, abgr, kWidth * 4), abgr,
                                  kWidth, kHeight, kWidth * 4);
    return AlphaOf(AsRgba(out.data(), kWidth, kHeight, abgr, kWidth * 4));
  };
  KeyRequest request = RequestWith({200, 40, 40}, KeyType::RgbDifference, 150, false);
  request.keys[1] = {0, 0, 255};
  request.keys[2] = {250, 60, 30};
  request.keyCount = 3;

  SetProperties(keyfade.element(), "key=0xc82828 tolerance=150 keys=<0x0000ff,0xfa3c1e>");
  EXPECT_EQ(key(), AlphaOf(EngineKeyed(request, frame, kWidth, kHeight)));

  PluginWarnings warnings;
  SetProperties(keyfade.element(), "keys=<1,2,3,4,5,6,7,8>");
  ASSERT_EQ(warnings.texts().size(), 1u);
  EXPECT_NE(warnings.texts()[0].find("at most 7 extra key colours, not 8"), std::string::npos);
  gchar* keys = nullptr;
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GST_TYPE_ARRAY);
  g_object_get_property(G_OBJECT(keyfade.element()), "keys", &value);
  keys = gst_value_serialize(&value);
  EXPECT_STREQ(keys, "< (uint)255, (uint)16399390 >");
  g_free(keys);
  g_value_unset(&value);
  EXPECT_EQ(key(), AlphaOf(EngineKeyed(request, frame, kWidth, kHeight)));

  SetProperties(keyfade.element(), "keys=<>");
  request.keyCount = 1;
  EXPECT_EQ(key(), AlphaOf(EngineKeyed(request, frame, kWidth, kHeight)));
}

// Settings that cannot run from the first frame on stop the stream with the reason.
// A distance key's setting with the screen key on (the default) says how to key by distance.
TEST(KeyfadeElementTest, TheScreenKeyRefusesADistanceKeysSettings) {
  Keyfade keyfade(CapsText("RGBA", 4, 4), true);
  SetProperties(keyfade.element(), "key-type=hsv");
  GstFlowReturn flow = GST_FLOW_OK;
  keyfade.Key(Bytes(64, 0), kByteOrders[0], 4, 4, 16, &flow);
  EXPECT_EQ(flow, GST_FLOW_ERROR);
  const std::vector<std::string> errors = keyfade.Messages(GST_MESSAGE_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("screen=true measures the screen behind each pixel and takes it out "
                           "of the edges itself, so it cannot be given with key-type (screen=false "
                           "keys by distance)"),
            std::string::npos)
      << errors[0];
}

TEST(KeyfadeElementTest, ContradictorySettingsAtTheStartAreAnError) {
  Keyfade keyfade(CapsText("RGBA", 4, 4));
  SetProperties(keyfade.element(), "unblend=3");
  GstFlowReturn flow = GST_FLOW_OK;
  keyfade.Key(Bytes(64, 0), kByteOrders[0], 4, 4, 16, &flow);
  EXPECT_EQ(flow, GST_FLOW_ERROR);
  const std::vector<std::string> errors = keyfade.Messages(GST_MESSAGE_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("unblend takes the key colour out of the edges"), std::string::npos)
      << errors[0];
}

// Formats without alpha, other families and sizes GStreamer does not allow are refused at
// negotiation, and nothing comes out.
TEST(KeyfadeElementTest, RefusesCapsItDoesNotTake) {
  const char* const kRefused[] = {
      "video/x-raw,format=I420,width=8,height=4,framerate=30/1",
      "video/x-raw,format=RGB,width=8,height=4,framerate=30/1",
      "video/x-raw,format=RGBx,width=8,height=4,framerate=30/1",
      "video/x-raw,format=RGBA,width=0,height=4,framerate=30/1",
      "image/png,width=8,height=4",
  };
  for (const char* caps : kRefused) {
    SCOPED_TRACE(caps);
    GstHarness* h = gst_harness_new("keyfade");
    GstCaps* refused = gst_caps_from_string(caps);
    GstPad* sink = gst_element_get_static_pad(h->element, "sink");
    EXPECT_FALSE(gst_pad_query_accept_caps(sink, refused));
    gst_object_unref(sink);
    gst_harness_set_src_caps(h, refused);
    EXPECT_EQ(gst_harness_push(h, gst_buffer_new_allocate(nullptr, 128, nullptr)),
              GST_FLOW_NOT_NEGOTIATED);
    EXPECT_EQ(gst_harness_buffers_received(h), 0u);
    gst_harness_teardown(h);
  }
}

// A buffer too short for its caps (an empty one among them) is not keyed, and the next
// whole frame is.
TEST(KeyfadeElementTest, ShortBuffersAreNotKeyed) {
  Keyfade keyfade(CapsText("RGBA", 4, 4));
  SetProperties(keyfade.element(), "invert=true");
  for (std::size_t size : {std::size_t{0}, std::size_t{63}}) {
    SCOPED_TRACE(size);
    const Bytes bytes(size, 7);
    GstBuffer* buffer =
        size == 0 ? gst_buffer_new() : gst_buffer_new_memdup(bytes.data(), bytes.size());
    gst_harness_push(keyfade.harness(), buffer);
    while (GstBuffer* out = gst_harness_try_pull(keyfade.harness())) {
      Bytes data(gst_buffer_get_size(out));
      if (!data.empty()) gst_buffer_extract(out, 0, data.data(), data.size());
      EXPECT_EQ(data, bytes);
      gst_buffer_unref(out);
    }
  }
  const Bytes whole = keyfade.Key(Bytes(64, 0), kByteOrders[0], 4, 4, 16);
  EXPECT_EQ(AlphaOf(whole), Bytes(16, 0));  // black keyed against black, inverted
}

}  // namespace
}  // namespace keyfade::gst::test
