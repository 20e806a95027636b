#pragma once
// The host's image: non-premultiplied 8-bit RGBA (QImage::Format_RGBA8888), so that colour
// survives where alpha is 0. It is also the display format: a new channel touches one byte
// in four and nothing else has to be rebuilt.

#include <QImage>
#include <cstddef>
#include <cstdint>

namespace keyfade {

enum class Channel { Red = 0, Green = 1, Blue = 2, Alpha = 3 };  // the byte within a pixel

class HostImage {
 public:
  HostImage() = default;  // no pixel: both bounds are -1
  explicit HostImage(const QImage& image);  // converted to RGBA8888

  const QImage& image() const { return image_; }
  bool empty() const { return image_.isNull(); }
  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  std::size_t pixelCount() const { return std::size_t(width()) * std::size_t(height()); }
  // The highest x and y index; -1 for an empty image.
  std::int32_t maxX() const { return width() - 1; }
  std::int32_t maxY() const { return height() - 1; }

  // One channel as a plane: width * height bytes, x fastest.
  void copyChannelTo(Channel channel, std::uint8_t* plane) const;
  // Takes a plane of width * height bytes as the channel.
  void setChannel(Channel channel, const std::uint8_t* plane);

 private:
  QImage image_;
};

}  // namespace keyfade
