// GoogleTest's main for the element's tests: GStreamer set up first, and an application
// object for the batch tool's process. A critical warning (a failed precondition in GLib or
// GStreamer) ends the test as a failure.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  gst_init(&argc, &argv);
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
