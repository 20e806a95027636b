#include "keying/screen_ray.h"

#include <algorithm>
#include <cstddef>

#include "keying/screen_warmth.h"

namespace keyfade {

void RayWarmthRow(const PixelImage& image, const ChannelPlane& samples, std::int32_t y,
                  const float* const p[3], float allowance, const std::uint8_t* nearClear,
                  std::uint8_t* warmth) {
  const std::int32_t width = image.width, height = image.height;
  const PixelLayout& l = image.layout;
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
    std::uint8_t found = 0;
    for (std::int32_t j = top; j <= bottom; ++j) {
      const std::uint8_t* marks = samples.data() + static_cast<std::size_t>(j) * samples.columns();
      const std::uint8_t* row = image.pixels + static_cast<std::ptrdiff_t>(j) * image.stride;
      for (std::int32_t i = left; i <= right; ++i) {
        if (marks[i] == 0) continue;
        const std::uint8_t* s = row + static_cast<std::ptrdiff_t>(i) * l.bytesPerPixel;
        const double sr = s[l.red] - pr, sg = s[l.green] - pg, sb = s[l.blue] - pb;
        const double reach = sr * sr + sg * sg + sb * sb;
        const double dot = ir * sr + ig * sg + ib * sb;
        if (dot <= 0.0 || dot * dot < least * length * reach || reach <= farthest) continue;
        farthest = reach;
        found = marks[i];
      }
    }
    if (found == 0) continue;
    // A sample is most often solid, and the farthest on its ray its own colour or a more solid
    // pixel of it. A pixel with screen excess is soft, and so may be the samples on its ray:
    // theirs only bounds its subject's warmth from below.
    const auto along = static_cast<std::uint8_t>(found - 1);
    const bool sample = samples.data()[static_cast<std::size_t>(y) * samples.columns() + x] != 0;
    warmth[x] = sample ? along : std::max(along, warmth[x]);
  }
}

}  // namespace keyfade
