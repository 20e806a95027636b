/*
 * Maps each of the four 8-bit RGB formats with alpha to the engine's pixel layout, and anything
 * else to no layout.
 */
#include "gstreamer/frame_layout.h"

namespace keyfade::gst {

std::optional<PixelLayout> LayoutOf(GstVideoFormat format) {
  switch (format) {
    case GST_VIDEO_FORMAT_RGBA:
      return kRgbaLayout;
    case GST_VIDEO_FORMAT_BGRA:
      return kBgraLayout;
    case GST_VIDEO_FORMAT_ARGB:
      return kArgbLayout;
    case GST_VIDEO_FORMAT_ABGR:
      return kAbgrLayout;
    default:
      return std::nullopt;
  }
}

}  // namespace keyfade::gst
