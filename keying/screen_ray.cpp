#include "keying/screen_ray.h"

#include <algorithm>
#include <cstddef>

#include "keying/screen_core.h"
#include "keying/screen_warmth.h"

namespace keyfade {
namespace {

// The rows and columns of the image within `reach` of (x, y).
struct Window {
  std::int32_t top, bottom, left, right;
  Window(const PixelImage& image, std::int32_t x, std::int32_t y, std::int32_t reach)
      : top(std::max(y - reach, 0)),
        bottom(std::min(y + reach, image.height - 1)),
        left(std::max(x - reach, 0)),
        right(std::min(x + reach, image.width - 1)) {}
};

const std::uint8_t* PixelAt(const PixelImage& image, std::int32_t x, std::int32_t y) {
  return image.pixels + static_cast<std::ptrdiff_t>(y) * image.stride +
         static_cast<std::ptrdiff_t>(x) * image.layout.bytesPerPixel;
}

}  // namespace

void RayWarmthRow(const PixelImage& image, const ScreenMatteSettings& settings, std::int32_t y,
                  const float* const p[3], const std::uint8_t* nearClear, std::uint8_t* warmth) {
  const PixelLayout& l = image.layout;
  const std::int32_t offset[3] = {l.red, l.green, l.blue};
  const ScreenChannels& channels = settings.channels;
  const std::int32_t screen = offset[channels.screen];
  const std::int32_t first = offset[channels.first], second = offset[channels.second];
  const double least = kRayCosine * kRayCosine;
  // The plate's own error moves a pixel's direction from it by up to allowance / |I - P|, and
  // a sample's too: both together must stay within the ray's width.
  const double error = 2.0 * static_cast<double>(settings.allowance);
  const double shortest = error * error / (1.0 - least);
  const double scale = settings.scale;
  for (std::int32_t x = 0; x < image.width; ++x) {
    if (warmth[x] == 0 || nearClear[x] == 0) continue;
    const std::uint8_t* pixel = PixelAt(image, x, y);
    const double plate[3] = {p[0][x], p[1][x], p[2][x]};
    const double toward[3] = {pixel[l.red] - plate[0], pixel[l.green] - plate[1],
                              pixel[l.blue] - plate[2]};
    const double length = toward[0] * toward[0] + toward[1] * toward[1] + toward[2] * toward[2];
    if (length < shortest || length == 0.0) continue;

    // The farthest sample on the ray.
    const Window window(image, x, y, kWarmthReach);
    double farthest = -1.0;
    std::int32_t along = -1;
    for (std::int32_t j = window.top; j <= window.bottom; ++j) {
      for (std::int32_t i = window.left; i <= window.right; ++i) {
        const std::uint8_t* s = PixelAt(image, i, j);
        // A sample of warmth, as WarmthSampleRow takes them: no screen excess.
        const std::int32_t warm = std::max(s[first], s[second]) - s[screen];
        if (warm < 0) continue;
        const double sr = s[l.red] - plate[0], sg = s[l.green] - plate[1],
                     sb = s[l.blue] - plate[2];
        const double reach = sr * sr + sg * sg + sb * sb;
        const double dot = toward[0] * sr + toward[1] * sg + toward[2] * sb;
        if (dot <= 0.0 || dot * dot < least * length * reach || reach <= farthest) continue;
        farthest = reach;
        along = std::min(warm, 254);
      }
    }
    if (along < 0) continue;

    // No warmer than where the ray leaves the cube (1 at the pixel, farther above 1).
    double leaves = 1e30;
    for (int k = 0; k < 3; ++k) {
      if (toward[k] > 0.0) leaves = std::min(leaves, (255.0 - plate[k]) / toward[k]);
      if (toward[k] < 0.0) leaves = std::min(leaves, plate[k] / -toward[k]);
    }
    double f[3];
    for (int k = 0; k < 3; ++k) f[k] = plate[k] + leaves * toward[k];
    const double edge = std::max(f[channels.first], f[channels.second]) - f[channels.screen];
    along = std::min(along, static_cast<std::int32_t>(std::max(edge, 0.0) + 0.5));
    const auto found = static_cast<std::uint8_t>(along);

    if (std::max(pixel[first], pixel[second]) < pixel[screen]) {
      warmth[x] = std::max(found, warmth[x]);
      continue;
    }
    // Whether clear screen lies within kRaySoftReach of the sample.
    const double plateExcess = std::max(
        plate[channels.screen] - std::max(plate[channels.first], plate[channels.second]), 1.0);
    const Window close(image, x, y, kRaySoftReach);
    bool soft = false;
    for (std::int32_t j = close.top; j <= close.bottom && !soft; ++j) {
      for (std::int32_t i = close.left; i <= close.right && !soft; ++i) {
        const std::uint8_t* s = PixelAt(image, i, j);
        const double excess = static_cast<double>(s[screen]) - std::max(s[first], s[second]);
        soft = (plateExcess - excess * scale) * 255.0 <= kCoreClear * plateExcess;
      }
    }
    warmth[x] = soft ? found : std::min(found, warmth[x]);
  }
}

}  // namespace keyfade
