/*
 * Makes the frames the element's tests feed in and the reference results they compare against,
 * with tightly packed RGBA as the common form between the helpers. Random pixels start as RGBA,
 * are laid out in one of four byte orders at a chosen stride and wrapped in a GstBuffer; output
 * bytes come back to RGBA the opposite way. Expected results come by two routes, a direct call to
 * KeyPixels in this process or a run of the batch program over its standard input and output.
 */
#include "tests/gstreamer/video_frames.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <random>

#include "keying/key_pixels.h"

namespace keyfade::gst::test {

// The four numbers are byte offsets within a pixel: ARGB's 1, 2, 3, 0 put red at byte 1 and alpha
// at byte 0. Tests pick rows by index (BGRA is 1), so the row order matters.
const ByteOrder kByteOrders[4] = {
    {GST_VIDEO_FORMAT_RGBA, "RGBA", 0, 1, 2, 3},
    {GST_VIDEO_FORMAT_BGRA, "BGRA", 2, 1, 0, 3},
    {GST_VIDEO_FORMAT_ARGB, "ARGB", 1, 2, 3, 0},
    {GST_VIDEO_FORMAT_ABGR, "ABGR", 3, 2, 1, 0},
};

Bytes TestPixels(int width, int height, const KeyColor& key, unsigned seed) {
  std::mt19937 random(seed);
  // Kind 0, one pixel in four on average, is random in every colour channel; the others stay
  // within 60 of the key per channel, clamped to 0..255.
  std::uniform_int_distribution<int> byte(0, 255), near(-60, 60), kind(0, 3);
  const auto nearby = [&](int channel) { return std::clamp(channel + near(random), 0, 255); };
  Bytes rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const bool anywhere = kind(random) == 0;
    // Each draw advances the one generator, so reordering these statements changes the bytes a
    // seed gives.
    rgba[i] = static_cast<std::uint8_t>(anywhere ? byte(random) : nearby(key.red));
    rgba[i + 1] = static_cast<std::uint8_t>(anywhere ? byte(random) : nearby(key.green));
    rgba[i + 2] = static_cast<std::uint8_t>(anywhere ? byte(random) : nearby(key.blue));
    rgba[i + 3] = static_cast<std::uint8_t>(byte(random));
  }
  return rgba;
}

Bytes Rearranged(const Bytes& rgba, int width, int height, const ByteOrder& order, int stride) {
  // Bytes past width * 4 in a row keep this fill: width 3 at stride 16 leaves 4. A stride below
  // width * 4 would overlap rows and run past the end.
  Bytes out(static_cast<std::size_t>(stride) * height, kPadding);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* from = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      std::uint8_t* to = &out[static_cast<std::size_t>(y) * stride + x * 4];
      to[order.red] = from[0];
      to[order.green] = from[1];
      to[order.blue] = from[2];
      to[order.alpha] = from[3];
    }
  }
  return out;
}

Bytes AsRgba(const std::uint8_t* data, int width, int height, const ByteOrder& order, int stride) {
  Bytes out(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* from = data + static_cast<std::size_t>(y) * stride + x * 4;
      std::uint8_t* to = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      to[0] = from[order.red];
      to[1] = from[order.green];
      to[2] = from[order.blue];
      to[3] = from[order.alpha];
    }
  }
  return out;
}

GstBuffer* FrameBuffer(const Bytes& bytes, GstVideoFormat format, int width, int height,
                       int stride) {
  // The buffer holds its own copy, so `bytes` may go away; the caller owns the returned reference.
  GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
  gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
  gint strides[GST_VIDEO_MAX_PLANES] = {stride};
  gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, format,
                                 static_cast<guint>(width), static_cast<guint>(height), 1, offsets,
                                 strides);
  return buffer;
}

Bytes BatchKeyed(const std::vector<std::string>& options, int width, int height,
                 const Bytes& frames) {
  QStringList arguments{"--raw", QString("%1x%2").arg(width).arg(height)};
  for (const std::string& o : options) arguments << QString::fromStdString(o);
  QProcess batch;
  batch.start(KEYFADE_BATCH_PROGRAM, arguments);
  if (!batch.waitForStarted(10000)) {
    ADD_FAILURE() << "keyfade-batch did not start";
    return {};
  }
  // The write is only queued and goes out during the waits below; closing the channel then gives
  // the program its end of input.
  batch.write(reinterpret_cast<const char*>(frames.data()), static_cast<qint64>(frames.size()));
  batch.closeWriteChannel();
  if (!batch.waitForFinished(30000)) {
    batch.kill();
    // Waits again so that the killed process is gone before QProcess is destroyed.
    batch.waitForFinished(5000);
    ADD_FAILURE() << "keyfade-batch did not end within 30 s";
    return {};
  }
  // The exit code means something only after a normal exit, so the status is tested first.
  if (batch.exitStatus() != QProcess::NormalExit || batch.exitCode() != 0) {
    ADD_FAILURE() << "keyfade-batch failed: " << batch.readAllStandardError().toStdString();
    return {};
  }
  const QByteArray out = batch.readAllStandardOutput();
  return Bytes(out.begin(), out.end());
}

// `rgba` is taken by value because KeyPixels works in place; the caller's pixels stay as they
// were.
Bytes EngineKeyed(const KeyRequest& request, Bytes rgba, int width, int height) {
  KeyPixels(request, PixelImage{rgba.data(), width, height, width * 4, kRgbaLayout});
  return rgba;
}

Bytes AlphaOf(const Bytes& rgba) {
  Bytes alpha;
  for (std::size_t i = 3; i < rgba.size(); i += 4) alpha.push_back(rgba[i]);
  return alpha;
}

}  // namespace keyfade::gst::test
