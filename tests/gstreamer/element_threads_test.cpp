// The threads the element keys on: its own, which sleep between frames, for every request
// (the engine's OpenMP threads would spin between frames in a player's process), and never
// more than the larger of 256 and the cores, whatever `threads` asks.
#include <dirent.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "tests/gstreamer/video_frames.h"

namespace keyfade::gst::test {
namespace {

// The threads of this process.
int ThreadsNow() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

void PushFrames(GstHarness* h, int width, int height, int frames) {
  const Bytes pixels = Rearranged(TestPixels(width, height, {0, 255, 0}, 5), width, height,
                                  kByteOrders[0], width * 4);
  for (int i = 0; i < frames; ++i) {
    ASSERT_EQ(
        gst_harness_push(h, FrameBuffer(pixels, kByteOrders[0].format, width, height, width * 4)),
        GST_FLOW_OK);
    gst_buffer_unref(gst_harness_pull(h));
  }
}

GstHarness* Element(int width, int height) {
  GstHarness* h = gst_harness_new("keyfade");
  const std::string caps = "video/x-raw,format=" + std::string(kByteOrders[0].name) +
                           ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                           ",framerate=30/1";
  gst_harness_set_src_caps_str(h, caps.c_str());
  return h;
}

TEST(KeyfadeThreadsTest, EveryRequestKeysOnTheElementsOwnThreads) {
  GstHarness* h = Element(640, 480);
  g_object_set(h->element, "key", 0x00ff00u, "threads", 3, nullptr);
  const int before = ThreadsNow();
  PushFrames(h, 640, 480, 2);
  // Two threads beside the streaming thread.
  EXPECT_LE(ThreadsNow(), before + 2);
  struct Case {
    const char* name;
    const char* property;
    int value;
  };
  for (const Case& c :
       {Case{"unblend", "unblend", 4}, Case{"levels", "levels-black", 20}, Case{"grow", "grow", 3},
        Case{"choke", "choke", 2}, Case{"feather", "feather", 3}}) {
    SCOPED_TRACE(c.name);
    g_object_set(h->element, "invert", TRUE, c.property, c.value, nullptr);
    PushFrames(h, 640, 480, 2);
    EXPECT_LE(ThreadsNow(), before + 2);  // none of the engine's own
  }
  gst_harness_teardown(h);
}

TEST(KeyfadeThreadsTest, ManyThreadsAskedForStartNoMoreThanTheLimit) {
  constexpr int kWidth = 7680, kHeight = 4320;
  GstHarness* h = Element(kWidth, kHeight);
  g_object_set(h->element, "key", 0x00ff00u, "threads", 1024, nullptr);
  const int before = ThreadsNow();
  PushFrames(h, kWidth, kHeight, 1);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_LE(ThreadsNow() - before, std::max(256, cores) - 1);
  gst_harness_teardown(h);
}

}  // namespace
}  // namespace keyfade::gst::test
