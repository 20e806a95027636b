// After the first frame at a size, keying a frame allocates nothing: the element's own code
// and the engine's (both C++, loaded into this process with the plugin) count every
// operator new here, on every thread.
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/gstreamer/video_frames.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace keyfade::gst::test {
namespace {

TEST(KeyfadeAllocationTest, FramesAfterTheFirstAllocateNothing) {
  constexpr int kWidth = 640, kHeight = 480;
  const ByteOrder& order = kByteOrders[1];  // BGRA
  const Bytes frame =
      Rearranged(TestPixels(kWidth, kHeight, {0, 255, 0}, 2), kWidth, kHeight, order, kWidth * 4);
  struct Case {
    const char* name;
    int threads;
    const char* keys;  // as gst-launch-1.0 writes an array
    bool matte;        // unblend, grow, choke and feather on, which need invert
    gboolean screen = FALSE;
    int levelsBlack = 0;  // levels alone: bands of the frame, the short last one apart
  };
  for (const Case& c : {Case{"one key, every core", 0, "<>", false},
                        Case{"three keys, three threads", 3, "<0xff0000,0x0000ff>", false},
                        Case{"matte steps, every core", 0, "<>", true},
                        Case{"matte steps, two keys, two threads", 2, "<0xff0000>", true},
                        Case{"the screen key, every core", 0, "<>", false, TRUE},
                        Case{"the screen key, two threads", 2, "<>", false, TRUE},
                        Case{"levels, every core", 0, "<>", false, FALSE, 20}}) {
    SCOPED_TRACE(c.name);
    GstHarness* h = gst_harness_new("keyfade");
    gst_harness_set_src_caps_str(h, "video/x-raw,format=BGRA,width=640,height=480,framerate=30/1");
    GValue keys = G_VALUE_INIT;
    g_value_init(&keys, GST_TYPE_ARRAY);
    ASSERT_TRUE(gst_value_deserialize_with_pspec(
        &keys, c.keys, g_object_class_find_property(G_OBJECT_GET_CLASS(h->element), "keys")));
    g_object_set_property(G_OBJECT(h->element), "keys", &keys);
    g_value_unset(&keys);
    g_object_set(h->element, "key", 0x00ff00u, "threads", c.threads, "screen", c.screen,
                 "levels-black", c.levelsBlack, nullptr);
    if (c.matte) {
      g_object_set(h->element, "invert", TRUE, "unblend", 3, "grow", 2, "choke", 2, "feather", 2,
                   nullptr);
    }

    const auto push = [&] {
      GstBuffer* in = FrameBuffer(frame, order.format, kWidth, kHeight, kWidth * 4);
      ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
      gst_buffer_unref(gst_harness_pull(h));
    };
    push();
    const long before = allocations.load();
    for (int i = 0; i < 5; ++i) {
      // A change between frames is taken without allocating either.
      g_object_set(h->element, "tolerance", 100 + i * 20, nullptr);
      if (!c.matte && !c.screen) g_object_set(h->element, "invert", i % 2 == 0, nullptr);
      push();
    }
    EXPECT_EQ(allocations.load() - before, 0);
    gst_harness_teardown(h);
  }
}

}  // namespace
}  // namespace keyfade::gst::test
