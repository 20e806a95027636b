#include "keying/unblend.h"

#include <algorithm>
#include <vector>

#include "keying/disc_min_max.h"
#include "keying/team_size.h"

namespace keyfade {
namespace {

// Rounds down also for negative numerators; the denominator is positive.
std::int64_t FloorDivide(std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t q = numerator / denominator;
  return (numerator % denominator != 0 && numerator < 0) ? q - 1 : q;
}

std::int64_t CeilDivide(std::int64_t numerator, std::int64_t denominator) {
  return (numerator + denominator - 1) / denominator;  // both positive here
}

// A1: the opacity that the pixel's colour shows between its key and the estimate.
std::int32_t OpacityFromColour(const std::uint8_t colour[3], const std::int32_t key[3],
                               std::int32_t alpha, const std::int32_t* estimate) {
  if (estimate == nullptr) return alpha;
  std::int64_t dot = 0, square = 0;
  for (int c = 0; c < 3; ++c) {
    const std::int64_t toEstimate = estimate[c] - key[c];
    dot += (colour[c] - key[c]) * toEstimate;
    square += toEstimate * toEstimate;
  }
  if (square == 0) return alpha;
  if (dot <= 0) return 0;
  if (dot >= square) return alpha;
  const auto fromColour = static_cast<std::int32_t>((510 * dot + square) / (2 * square));
  return std::min(alpha, fromColour);
}

// Rows of the (4R + 1)^2 squares' interior counts and colour sums, column by column: what the
// window of rows y - 2R .. y + 2R holds in each column.
struct ColumnSums {
  std::vector<std::uint32_t> count, red, green, blue;
  explicit ColumnSums(std::size_t width) : count(width), red(width), green(width), blue(width) {}
};

}  // namespace

std::uint8_t UnblendPixel(std::uint8_t colour[3], const KeyColor& keyColour, std::uint8_t alpha,
                          const std::int32_t* estimate) {
  const std::int32_t key[3] = {keyColour.red, keyColour.green, keyColour.blue};
  const std::int32_t opacity = OpacityFromColour(colour, key, alpha, estimate);
  if (opacity == 0 || opacity == 255) return static_cast<std::uint8_t>(opacity);
  std::int64_t least = 0;
  for (int c = 0; c < 3; ++c) {
    if (colour[c] > key[c]) {
      least = std::max(least, CeilDivide(255 * (colour[c] - key[c]), 255 - key[c]));
    } else if (colour[c] < key[c]) {
      least = std::max(least, CeilDivide(255 * (key[c] - colour[c]), key[c]));
    }
  }
  const std::int64_t blended = std::max<std::int64_t>(opacity, least);
  for (int c = 0; c < 3; ++c) {
    const std::int64_t numerator = key[c] * blended + (colour[c] - key[c]) * 255;
    const std::int64_t f = FloorDivide(2 * numerator + blended, 2 * blended);
    colour[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(f, 0, 255));
  }
  return static_cast<std::uint8_t>(blended);
}

void Unblend(const PixelImage& image, ChannelPlane& matte, ChannelPlane& choked,
             std::int32_t radius, const RequestKeys& keys, int threads) {
  const std::int64_t width = image.width, height = image.height;
  if (radius <= 0 || width <= 0 || height <= 0) return;
  DiscMin(matte, choked, radius, threads);
  const PixelLayout& l = image.layout;
  const std::int64_t reach = 2 * std::int64_t{radius};
  auto pixelAt = [&](std::int64_t x, std::int64_t y) {
    return image.pixels + y * image.stride + x * l.bytesPerPixel;
  };
  const std::uint8_t* interior = choked.data();
  std::uint8_t* alpha = matte.data();

  // Bands of rows, each with sums of its own; a band of at least the square's height keeps the
  // cost of starting them small.
  const int teams = TeamSize(threads, height);
  const std::int64_t band =
      std::max<std::int64_t>(2 * reach + 1, (height + 4 * teams - 1) / (4 * teams));
  const std::int64_t bands = (height + band - 1) / band;
#pragma omp parallel num_threads(teams)
  {
    ColumnSums column(static_cast<std::size_t>(width));
    auto addRow = [&](std::int64_t y, std::uint32_t sign) {
      const std::uint8_t* solid = interior + y * width;
      for (std::int64_t x = 0; x < width; ++x) {
        if (solid[x] != 255) continue;
        const std::uint8_t* p = pixelAt(x, y);
        const auto i = static_cast<std::size_t>(x);
        column.count[i] += sign;
        column.red[i] += sign * p[l.red];
        column.green[i] += sign * p[l.green];
        column.blue[i] += sign * p[l.blue];
      }
    };
#pragma omp for schedule(dynamic)
    for (std::int64_t b = 0; b < bands; ++b) {
      const std::int64_t top = b * band, bottom = std::min(height, top + band);
      std::fill(column.count.begin(), column.count.end(), 0u);
      std::fill(column.red.begin(), column.red.end(), 0u);
      std::fill(column.green.begin(), column.green.end(), 0u);
      std::fill(column.blue.begin(), column.blue.end(), 0u);
      for (std::int64_t y = std::max<std::int64_t>(0, top - reach);
           y <= std::min(height - 1, top + reach); ++y) {
        addRow(y, 1u);
      }
      for (std::int64_t y = top; y < bottom; ++y) {
        // The window of columns x - 2R .. x + 2R, slid along the row.
        std::uint64_t n = 0, red = 0, green = 0, blue = 0;
        for (std::int64_t x = 0; x <= std::min(width - 1, reach); ++x) {
          const auto i = static_cast<std::size_t>(x);
          n += column.count[i];
          red += column.red[i];
          green += column.green[i];
          blue += column.blue[i];
        }
        for (std::int64_t x = 0; x < width; ++x) {
          const std::int64_t at = y * width + x;
          if (alpha[at] != 0 && interior[at] != 255) {
            std::uint8_t* p = pixelAt(x, y);
            std::uint8_t colour[3] = {p[l.red], p[l.green], p[l.blue]};
            const std::int32_t estimate[3] = {
                static_cast<std::int32_t>((2 * red + n) / (2 * std::max<std::uint64_t>(n, 1))),
                static_cast<std::int32_t>((2 * green + n) / (2 * std::max<std::uint64_t>(n, 1))),
                static_cast<std::int32_t>((2 * blue + n) / (2 * std::max<std::uint64_t>(n, 1)))};
            const KeyColor key = KeyOfPixel(keys, colour[0], colour[1], colour[2]);
            alpha[at] = UnblendPixel(colour, key, alpha[at], n == 0 ? nullptr : estimate);
            p[l.red] = colour[0];
            p[l.green] = colour[1];
            p[l.blue] = colour[2];
          }
          if (x + reach + 1 < width) {
            const auto i = static_cast<std::size_t>(x + reach + 1);
            n += column.count[i];
            red += column.red[i];
            green += column.green[i];
            blue += column.blue[i];
          }
          if (x - reach >= 0) {
            const auto i = static_cast<std::size_t>(x - reach);
            n -= column.count[i];
            red -= column.red[i];
            green -= column.green[i];
            blue -= column.blue[i];
          }
        }
        if (y + 1 < bottom) {
          if (y - reach >= 0) addRow(y - reach, ~0u);
          if (y + reach + 1 < height) addRow(y + reach + 1, 1u);
        }
      }
    }
  }
}

}  // namespace keyfade
