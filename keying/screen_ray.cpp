#include "keying/screen_ray.h"

#include <algorithm>
#include <cstddef>

#include "keying/screen_warmth.h"

namespace keyfade {

void RayWarmthRow(const PixelImage& image, const ScreenChannels& channels, std::int32_t y,
                  const float* const p[3], float allowance, const std::uint8_t* nearClear,
                  std::uint8_t* warmth) {
  const std::int32_t width = image.width, height = image.height;
  const PixelLayout& l = image.layout;
  const std::int32_t offset[3] = {l.red, l.green, l.blue};
  const std::int32_t screen = offset[channels.screen];
  const std::int32_t first = offset[channels.first], second = offset[channels.second];
  const std::int32_t top = std::max(y - kWarmthReach, 0);
  const std::int32_t bottom = std::min(y + kWarmthReach, height - 1);
  const double least = kRayCosine * kRayCosine;
  // The plate's own error moves a pixel's direction from it by up to allowance / |I - P|, and
  // a sample's too: both together must stay within the ray's width.
  const double error = 2.0 * static_cast<double>(allowance);
  const double shortest = error * error / (1.0 - least);
  const std::uint8_t* own = image.pixels + static_cast<std::ptrdiff_t>(y) * image.stride;
  for (std::int32_t x = 0; x < width; ++x) {
    if (warmth[x] == 0 || nearClear[x] == 0) continue;
    const std::uint8_t* pixel = own + static_cast<std::ptrdiff_t>(x) * l.bytesPerPixel;
    const double pr = p[0][x], pg = p[1][x], pb = p[2][x];
    const double ir = pixel[l.red] - pr, ig = pixel[l.green] - pg, ib = pixel[l.blue] - pb;
    const double length = ir * ir + ig * ig + ib * ib;
    if (length < shortest || length == 0.0) continue;
    const std::int32_t left = std::max(x - kWarmthReach, 0);
    const std::int32_t right = std::min(x + kWarmthReach, width - 1);
    double farthest = -1.0;
    std::int32_t along = -1;
    for (std::int32_t j = top; j <= bottom; ++j) {
      const std::uint8_t* row = image.pixels + static_cast<std::ptrdiff_t>(j) * image.stride;
      for (std::int32_t i = left; i <= right; ++i) {
        const std::uint8_t* s = row + static_cast<std::ptrdiff_t>(i) * l.bytesPerPixel;
        // A sample of warmth, as WarmthSampleRow takes them: no screen excess.
        const std::int32_t warm = std::max(s[first], s[second]) - s[screen];
        if (warm < 0) continue;
        const double sr = s[l.red] - pr, sg = s[l.green] - pg, sb = s[l.blue] - pb;
        const double reach = sr * sr + sg * sg + sb * sb;
        const double dot = ir * sr + ig * sg + ib * sb;
        if (dot <= 0.0 || dot * dot < least * length * reach || reach <= farthest) continue;
        farthest = reach;
        along = std::min(warm, 254);
      }
    }
    if (along < 0) continue;
    // A sample is most often solid, and the farthest on its ray its own colour or a more solid
    // pixel of it. A pixel with screen excess is soft, and so may be the samples on its ray:
    // theirs only bounds its subject's warmth from below.
    const bool sample = std::max(pixel[first], pixel[second]) >= pixel[screen];
    const auto found = static_cast<std::uint8_t>(along);
    warmth[x] = sample ? found : std::max(found, warmth[x]);
  }
}

}  // namespace keyfade
