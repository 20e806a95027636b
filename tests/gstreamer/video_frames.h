#pragma once
// Frames for the element's tests: RGBA test pixels, the same pixels in another byte order
// with rows of any stride, and the batch tool's keying of raw RGBA frames.

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keying/key_request.h"

namespace keyfade::gst::test {

using Bytes = std::vector<std::uint8_t>;

// Where red, green, blue and alpha lie in a pixel of `format` (one of the four the element
// takes), written out here rather than asked of the element.
struct ByteOrder {
  GstVideoFormat format;
  const char* name;
  int red, green, blue, alpha;
};
extern const ByteOrder kByteOrders[4];

// width x height RGBA pixels, tightly packed: most near `key` (so that every alpha from 0
// to 255 occurs), the rest anywhere; own alphas random. The same seed gives the same bytes.
Bytes TestPixels(int width, int height, const KeyColor& key, unsigned seed);

// The pixels in `order`, rows `stride` bytes apart; padding bytes are kPadding.
inline constexpr std::uint8_t kPadding = 0xA5;
Bytes Rearranged(const Bytes& rgba, int width, int height, const ByteOrder& order, int stride);
// And back to tightly packed RGBA.
Bytes AsRgba(const std::uint8_t* data, int width, int height, const ByteOrder& order, int stride);

// A buffer holding `bytes` with a video meta that gives the rows' stride.
GstBuffer* FrameBuffer(const Bytes& bytes, GstVideoFormat format, int width, int height,
                       int stride);

// What `keyfade-batch --raw WxH <options>` writes for `frames` (whole RGBA frames). Fails
// the test, and gives nothing, if the tool fails or takes more than 30 s.
Bytes BatchKeyed(const std::vector<std::string>& options, int width, int height,
                 const Bytes& frames);

// The engine's own keying of RGBA pixels.
Bytes EngineKeyed(const KeyRequest& request, Bytes rgba, int width, int height);

// The alpha bytes of RGBA pixels.
Bytes AlphaOf(const Bytes& rgba);

}  // namespace keyfade::gst::test
