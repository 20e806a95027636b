#pragma once
// The byte order of the video formats the element takes, as the engine describes a pixel.

#include <gst/video/video.h>

#include <array>
#include <optional>

#include "keying/key_pixels.h"

namespace keyfade::gst {

inline constexpr std::array<GstVideoFormat, 4> kKeyedFormats = {
    GST_VIDEO_FORMAT_RGBA, GST_VIDEO_FORMAT_BGRA, GST_VIDEO_FORMAT_ARGB, GST_VIDEO_FORMAT_ABGR};

// The layout of each of kKeyedFormats; nothing for any other format.
std::optional<PixelLayout> LayoutOf(GstVideoFormat format);

}  // namespace keyfade::gst
