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
    const std::uint8_t* along = nullptr;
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
        along = s;
      }
    }
    if (along == nullptr) continue;

    // The screen excess is the screen channel less the larger of the other two, and which of
    // them is the larger may differ between the pixel, the plate and the sample (fur over a
    // sky blue, whose green is high). Along the ray the pixel's own larger channel c is the one
    // that counts: I = a F + (1 - a) P gives a = (P_s - P_c - (I_s - I_c)) / (P_s - P_c + F_c
    // - F_s). The warmth is the w at which the matte's (d(P) - d(I)) / (d(P) + w) is that a;
    // where c is also the plate's and the sample's larger channel, it is the sample's own.
    const std::int32_t pixelFirst = pixel[first], pixelSecond = pixel[second];
    const bool firstLarger =
        pixelFirst > pixelSecond ||
        (pixelFirst == pixelSecond && plate[channels.first] >= plate[channels.second]);
    const int c = firstLarger ? channels.first : channels.second;
    const std::int32_t cAt = firstLarger ? first : second;
    const double screenAbove = plate[channels.screen] - plate[c];
    const double taken = screenAbove - (static_cast<double>(pixel[screen]) - pixel[cAt]);
    // No more transparent than where the ray leaves the cube (1 at the pixel, farther above 1),
    // inside which the subject's colour lies.
    double leaves = 1e30;
    for (int k = 0; k < 3; ++k) {
      if (toward[k] > 0.0) leaves = std::min(leaves, (255.0 - plate[k]) / toward[k]);
      if (toward[k] < 0.0) leaves = std::min(leaves, plate[k] / -toward[k]);
    }
    double f[3];
    for (int k = 0; k < 3; ++k) f[k] = plate[k] + leaves * toward[k];
    const double sampleRoom = screenAbove + along[cAt] - along[screen];
    const double edgeRoom = screenAbove + f[c] - f[channels.screen];
    const double room = std::min(sampleRoom, edgeRoom);
    if (taken <= 0.0 || room <= 0.0) continue;
    const double plateExcess = std::max(
        plate[channels.screen] - std::max(plate[channels.first], plate[channels.second]), 1.0);
    const double excess = static_cast<double>(pixel[screen]) - std::max(pixelFirst, pixelSecond);
    const double w = (plateExcess - excess) * room / taken - plateExcess;
    const auto found = static_cast<std::uint8_t>(std::min(std::max(w, 0.0), 254.0) + 0.5);

    if (std::max(pixel[first], pixel[second]) < pixel[screen]) {
      // The mean is of the samples' own larger channel: it bounds the warmth only where that
      // is the larger channel of the pixel and the plate too, where w is in its terms.
      const std::int32_t otherAt = firstLarger ? second : first;
      const int other = firstLarger ? channels.second : channels.first;
      const bool sameLarger = along[cAt] >= along[otherAt] && plate[c] >= plate[other];
      warmth[x] = sameLarger ? std::max(found, warmth[x]) : found;
      continue;
    }
    // Whether clear screen lies within kRaySoftReach of the sample.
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
