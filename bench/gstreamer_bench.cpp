// 1920 x 1080 RGBA frames from a source that costs almost nothing (videotestsrc
// pattern=solid-color) into fakesink, through `identity` (the floor), GStreamer's own keyer
// `alpha method=custom` and `keyfade` with the same key colour, in one run, rounds
// interleaved so that the machine's load falls on all alike.
//   gstreamer_bench [rounds]
// Loads keyfade from the build tree's plugin folder (GST_PLUGIN_PATH, when not set).
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stage {
  const char* name;
  std::string element;
};

// Each pipeline runs for about this long, from a short first run's estimate.
constexpr double kSecondsPerRun = 1.5;

// Times the frames after the first `kWarmUp` at the sink's pad.
constexpr int kWarmUp = 5;

struct Counter {
  int seen = 0;
  Clock::time_point first;
  Clock::time_point last;
};

GstPadProbeReturn CountFrame(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto* counter = static_cast<Counter*>(data);
  const Clock::time_point now = Clock::now();
  if (++counter->seen == kWarmUp) counter->first = now;
  counter->last = now;
  return GST_PAD_PROBE_OK;
}

// Frames per second of one pipeline, or a negative number if it failed.
double FramesPerSecond(const Stage& stage, int frames) {
  const std::string description =
      "videotestsrc pattern=solid-color foreground-color=0xff00ff00 num-buffers=" +
      std::to_string(frames + kWarmUp) +
      " ! video/x-raw,format=RGBA,width=1920,height=1080,framerate=0/1 ! " + stage.element +
      " ! video/x-raw,format=RGBA ! fakesink name=sink sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", stage.name, error->message);
    g_clear_error(&error);
    if (pipeline) gst_object_unref(pipeline);
    return -1;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  Counter counter;
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CountFrame, &counter, nullptr);
  gst_object_unref(pad);
  gst_object_unref(sink);

  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 120 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  double fps = -1;
  if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS && counter.seen > kWarmUp) {
    const double seconds = std::chrono::duration<double>(counter.last - counter.first).count();
    fps = (counter.seen - kWarmUp) / seconds;
  } else {
    std::fprintf(stderr, "%s: the pipeline failed or took more than 120 s\n", stage.name);
  }
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return fps;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("GST_PLUGIN_PATH", KEYFADE_GST_PLUGIN_DIR, 0);
  gst_init(&argc, &argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::vector<Stage> stages = {
      {"identity (floor)", "identity"},
      {"alpha method=custom", "alpha method=custom target-r=0 target-g=255 target-b=0"},
      {"keyfade screen=false", "keyfade screen=false key=0x00ff00"},
      {"keyfade threads=1", "keyfade screen=false key=0x00ff00 threads=1"},
      {"keyfade key-type=hsv", "keyfade screen=false key=0x00ff00 key-type=hsv"},
      {"keyfade (screen key)", "keyfade"},
      // Requests whose steps look past each pixel, keyed in tiles on the element's threads.
      {"keyfade unblend=6", "keyfade screen=false key=0x00ff00 invert=true unblend=6"},
      {"keyfade levels-black=20", "keyfade screen=false key=0x00ff00 levels-black=20"},
      {"keyfade feather=3", "keyfade screen=false key=0x00ff00 feather=3"},
  };
  std::vector<int> frames;
  for (const Stage& stage : stages) {
    const double estimate = FramesPerSecond(stage, 10);
    if (estimate <= 0) return 1;
    frames.push_back(std::clamp(static_cast<int>(estimate * kSecondsPerRun), 10, 10000));
  }
  std::vector<keyfade::bench::Timings> perFrame(stages.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < stages.size(); ++i) {
      const double fps = FramesPerSecond(stages[i], frames[i]);
      if (fps <= 0) return 1;
      perFrame[i].ms.push_back(1000.0 / fps);
    }
  }
  std::printf("1920x1080 RGBA into fakesink, median of %d rounds\n", rounds);
  const double floor = perFrame[0].median();
  const double alpha = perFrame[1].median();
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const double ms = perFrame[i].median();
    std::printf(
        "  %-24s %8.1f frames/s  %7.3f ms/frame  %6.2fx the floor's time  %7.1fx alpha's speed\n",
        stages[i].name, 1000.0 / ms, ms, ms / floor, alpha / ms);
  }
  return 0;
}
