#pragma once
// The host's image: non-premultiplied 8-bit RGBA (QImage::Format_RGBA8888), so that colour
// survives where alpha is 0. The alpha channel is also held as a plane of its own, because
// a live update replaces it on every change: taking it is then one copy of the plane, and
// the view and the outline read it from there at the view's resolution. The RGBA image's
// alpha bytes are brought up to date only when someone asks for the whole image.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace keyfade {

enum class Channel { Red = 0, Green = 1, Blue = 2, Alpha = 3 };  // the byte within a pixel

class HostImage {
 public:
  HostImage() = default;                    // no pixel: both bounds are -1
  explicit HostImage(const QImage& image);  // converted to RGBA8888

  // The whole image, alpha included (merged into it first if the plane changed since).
  const QImage& image() const;
  // The colour channels as RGBA8888 words whose alpha byte may be out of date: read the
  // alpha from alphaPlane().
  const QImage& colours() const { return image_; }
  // The alpha channel: width * height bytes, x fastest.
  const std::uint8_t* alphaPlane() const { return alpha_.data(); }
  // Changes whenever the colour channels do, and differs between any two images: what a
  // cache of the colours compares.
  std::uint64_t coloursVersion() const { return coloursVersion_; }
  std::uint64_t alphaVersion() const { return alphaVersion_; }  // the same for alpha

  bool empty() const { return image_.isNull(); }
  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  std::size_t pixelCount() const { return std::size_t(width()) * std::size_t(height()); }
  // The highest x and y index; -1 for an empty image.
  std::int32_t maxX() const { return width() - 1; }
  std::int32_t maxY() const { return height() - 1; }

  // One channel as a plane: width * height bytes, x fastest.
  void CopyChannelTo(Channel channel, std::uint8_t* plane) const;
  // All four at once, red to alpha: the image is read once, on the worker threads.
  void CopyChannelsTo(std::uint8_t* const planes[4]) const;
  // Takes a plane of width * height bytes as the channel.
  void SetChannel(Channel channel, const std::uint8_t* plane);
  // Every alpha byte becomes 255 minus itself.
  void InvertAlpha();
  // Every alpha byte is 255: nothing is selected out. Told once per change of alpha.
  bool AlphaOpaque() const;

  // Both hold the same size and the same four channels, byte for byte.
  friend bool SamePixels(const HostImage& a, const HostImage& b);

 private:
  void MergeAlpha() const;

  mutable QImage image_;  // its alpha bytes are current unless alphaMerged_ is false
  std::vector<std::uint8_t> alpha_;
  mutable bool alphaMerged_ = true;
  mutable std::uint64_t opaqueCheckedVersion_ = 0;  // the alpha version AlphaOpaque() last told
  mutable bool opaque_ = false;
  std::uint64_t coloursVersion_ = 0;
  std::uint64_t alphaVersion_ = 0;
};

}  // namespace keyfade
