// GoogleTest's main for the element's tests: GStreamer set up with the build tree's plugin
// loaded, and an application object for the batch tool's process. A critical warning (a
// failed precondition in GLib or GStreamer) ends the test as a failure.
//
// The plugin is loaded by its path rather than found on a plugin path: GStreamer's scanner
// helper, which reads every other plugin in a process of its own, could not load a sanitizer
// build's plugin, and scanning them all in this process would bring their own leaks into it.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  gst_init(&argc, &argv);
  GError* error = nullptr;
  GstPlugin* plugin = gst_plugin_load_file(KEYFADE_GST_PLUGIN, &error);
  if (!plugin) {
    g_printerr("cannot load %s: %s\n", KEYFADE_GST_PLUGIN, error ? error->message : "");
    return 1;
  }
  gst_object_unref(plugin);
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
