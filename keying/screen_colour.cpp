/*
 * Finds a screen colour in two passes over an image's border: the first fills a table of colour
 * bins, the second gathers the pixels in or beside the winning bin for the medians. Both passes
 * use the same border walk, so the pixels counted are the ones gathered. Choosing the screen's
 * channel needs only the resulting colour.
 */
#include "keying/screen_colour.h"

#include <algorithm>
#include <array>
#include <vector>

namespace keyfade {
namespace {

constexpr int kBins = 16;  // a channel's bins, 16 levels each

// Red counts most: (200, 16, 35) has bins 12, 1, 2 and index (12 * 16 + 1) * 16 + 2 = 3090.
int BinOf(int r, int g, int b) { return ((r >> 4) * kBins + (g >> 4)) * kBins + (b >> 4); }

// Calls visit(r, g, b) for every pixel of the border once.
template <typename Visit>
void EachBorderPixel(const PixelImage& image, Visit visit) {
  const PixelLayout& l = image.layout;
  auto at = [&](std::int64_t x, std::int64_t y) {
    const std::uint8_t* p = image.pixels + y * image.stride + x * l.bytesPerPixel;
    visit(p[l.red], p[l.green], p[l.blue]);
  };
  const std::int64_t w = image.width, h = image.height;
  for (std::int64_t x = 0; x < w; ++x) at(x, 0);
  // In a one-row image the last row is the first, already visited.
  if (h > 1) {
    for (std::int64_t x = 0; x < w; ++x) at(x, h - 1);
  }
  // Starts at 1 and stops before h - 1 because the rows above included the corners.
  for (std::int64_t y = 1; y + 1 < h; ++y) {
    at(0, y);
    if (w > 1) at(w - 1, y);
  }
}

std::int32_t LowerMedian(std::vector<std::uint8_t>& values) {
  if (values.empty()) return 0;
  // Index 1 of 4 values, 2 of 5. The selection reorders the vector.
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

KeyColor ScreenColourOf(const PixelImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) return {};
  std::vector<std::uint32_t> count(kBins * kBins * kBins, 0);
  EachBorderPixel(image,
                  [&](int r, int g, int b) { ++count[static_cast<std::size_t>(BinOf(r, g, b))]; });
  std::array<int, 3> best{0, 0, 0};
  std::uint64_t bestCount = 0;
  for (int r = 0; r < kBins; ++r) {
    for (int g = 0; g < kBins; ++g) {
      for (int b = 0; b < kBins; ++b) {
        std::uint64_t around = 0;
        // Clamped, since an index past a channel's end would land in another colour's bin.
        for (int dr = std::max(0, r - 1); dr <= std::min(kBins - 1, r + 1); ++dr) {
          for (int dg = std::max(0, g - 1); dg <= std::min(kBins - 1, g + 1); ++dg) {
            for (int db = std::max(0, b - 1); db <= std::min(kBins - 1, b + 1); ++db) {
              around += count[static_cast<std::size_t>((dr * kBins + dg) * kBins + db)];
            }
          }
        }
        if (around > bestCount) {
          bestCount = around;
          best = {r, g, b};
        }
      }
    }
  }
  std::array<std::vector<std::uint8_t>, 3> channel;
  EachBorderPixel(image, [&](int r, int g, int b) {
    const int bin[3] = {r >> 4, g >> 4, b >> 4};
    for (int c = 0; c < 3; ++c) {
      // The same neighbourhood as was counted, so at least one pixel passes.
      if (bin[c] < best[static_cast<std::size_t>(c)] - 1 ||
          bin[c] > best[static_cast<std::size_t>(c)] + 1) {
        return;
      }
    }
    channel[0].push_back(static_cast<std::uint8_t>(r));
    channel[1].push_back(static_cast<std::uint8_t>(g));
    channel[2].push_back(static_cast<std::uint8_t>(b));
  });
  return KeyColor{LowerMedian(channel[0]), LowerMedian(channel[1]), LowerMedian(channel[2])};
}

// For example, (40, 90, 200) gives {2, 0, 1}.
ScreenChannels ScreenChannelsOf(const KeyColor& screen) {
  if (screen.green >= screen.blue && screen.green >= screen.red) return {1, 0, 2};
  if (screen.blue >= screen.red) return {2, 0, 1};
  return {0, 1, 2};
}

}  // namespace keyfade
