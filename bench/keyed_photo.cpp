/*
 * Draws a deterministic test picture into three channel planes: each pixel's place against a wavy
 * ellipse chooses subject or backdrop colours, and a hash of its coordinates supplies the noise,
 * so equal sizes give equal pixels. The key colour in the settings is the backdrop's base colour,
 * so the two must change together. A keyed alpha plane of the same size can then be interleaved
 * with the picture.
 */
#include "bench/keyed_photo.h"

#include <cmath>

namespace keyfade::bench {
namespace {

// A cheap deterministic hash for noise.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

KeyedPhoto MakeKeyedPhoto(int width, int height) {
  KeyedPhoto photo{ChannelPlane(width, height), ChannelPlane(width, height),
                   ChannelPlane(width, height), width - 1, height - 1};
  const double cx = width * 0.5, cy = height * 0.55, rx = width * 0.3, ry = height * 0.35;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t h = Hash(x, y);
      // The low five bits give -16 to 15; the rim below takes bits 8 to 11, so the two share no
      // bits.
      const int noise = int(h & 31) - 16;
      // Scaled by the radii, so that 1 is the ellipse itself; the rim then lies between 0.95 and
      // 1.125.
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      // A wobbly rim, so that the edge is not a clean ellipse.
      const double rim = 1 + 0.05 * std::sin(13 * std::atan2(dy, dx)) + ((h >> 8) & 15) / 200.0;
      const bool subject = dx * dx + dy * dy < rim * rim;
      if (subject) {
        photo.r.at(x, y) = Clamp(180 + int(40 * dx) + noise);
        photo.g.at(x, y) = Clamp(100 + int(30 * dy) + noise);
        photo.b.at(x, y) = Clamp(60 + noise);
      } else {
        photo.r.at(x, y) = Clamp(40 + noise);
        photo.g.at(x, y) = Clamp(160 + noise);
        photo.b.at(x, y) = Clamp(60 + noise);
      }
    }
  }
  return photo;
}

PassSettings KeyedPhotoSettings(int variant) {
  PassSettings settings;
  settings.type = KeyType::RgbDifference;
  settings.key = KeyColor{40, 160, 60};
  settings.toleranceFactor = variant == 0 ? 200 : 190;
  return settings;
}

QImage KeyedPhotoImage(const KeyedPhoto& photo, const ChannelPlane& alpha) {
  QImage image(int(photo.r.columns()), int(photo.r.rows()), QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    std::uint8_t* line = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      line[4 * x] = photo.r.at(x, y);
      line[4 * x + 1] = photo.g.at(x, y);
      line[4 * x + 2] = photo.b.at(x, y);
      line[4 * x + 3] = alpha.at(x, y);
    }
  }
  return image;
}

QSize SizeOfMegapixels(double megapixels) {
  // At 3:2 the area is 1.5 * height * height: 24 megapixels give sqrt(16e6) = 4000, so 6000 x
  // 4000.
  const double height = std::sqrt(megapixels * 1e6 / 1.5);
  return QSize(int(std::lround(height * 1.5)), int(std::lround(height)));
}

}  // namespace keyfade::bench
