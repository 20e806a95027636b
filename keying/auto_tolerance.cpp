#include "keying/auto_tolerance.h"

#include <algorithm>
#include <cstddef>

namespace keyfade {

std::int32_t OtsuTolerance(const ToleranceHistogram& histogram) {
  double pixels = 0, weighted = 0;
  for (std::size_t t = 1; t < histogram.size(); ++t) {
    pixels += static_cast<double>(histogram[t]);
    weighted += static_cast<double>(histogram[t]) * static_cast<double>(t);
  }
  std::int32_t best = kToleranceMin;
  double bestVariance = -1;
  double below = 0, belowWeighted = 0;
  for (std::int32_t v = kToleranceMin; v <= 254; ++v) {
    below += static_cast<double>(histogram[static_cast<std::size_t>(v)]);
    belowWeighted += static_cast<double>(histogram[static_cast<std::size_t>(v)]) * v;
    const double above = pixels - below;
    double variance = 0;
    if (below > 0 && above > 0) {
      const double gap = belowWeighted / below - (weighted - belowWeighted) / above;
      variance = below * above * (gap * gap);
    }
    if (variance > bestVariance) {
      bestVariance = variance;
      best = v;
    }
  }
  return best;
}

namespace {

void Add(ToleranceHistogram& total, const ToleranceHistogram& part) {
  for (std::size_t t = 0; t < total.size(); ++t) total[t] += part[t];
}

}  // namespace

ToleranceHistogram BorderFirstKeptHistogram(const KeyRequest& request, const PixelImage& image) {
  ToleranceHistogram border{};
  if (image.width <= 0 || image.height <= 0) return border;
  // The border is a few thousand pixels at most: one thread does it faster than a team.
  const auto row = [&](std::int32_t y) {
    return PixelImage{image.pixels + y * image.stride, image.width, 1, image.stride, image.layout};
  };
  Add(border, FirstKeptHistogram(request, row(0), 1));
  if (image.height > 1) Add(border, FirstKeptHistogram(request, row(image.height - 1), 1));
  if (image.height > 2) {
    // The columns between the two rows: one pixel wide, a row's stride apart.
    const auto column = [&](std::int32_t x) {
      return PixelImage{
          image.pixels + image.stride + std::ptrdiff_t{x} * image.layout.bytesPerPixel, 1,
          image.height - 2, image.stride, image.layout};
    };
    Add(border, FirstKeptHistogram(request, column(0), 1));
    if (image.width > 1) Add(border, FirstKeptHistogram(request, column(image.width - 1), 1));
  }
  return border;
}

std::int32_t ScreenReach(const ToleranceHistogram& border) {
  std::uint64_t pixels = 0;
  for (std::size_t t = 1; t < border.size(); ++t) pixels += border[t];
  if (pixels == 0) return 0;
  std::size_t reach = 1;
  for (std::uint64_t below = border[1]; below * 2 < pixels;) below += border[++reach];
  const std::uint64_t few = (pixels + 999) / 1000;
  while (reach < 255) {
    std::uint64_t next = 0;
    for (std::size_t t = reach + 1; t <= std::min<std::size_t>(reach + 4, 255); ++t) {
      next += border[t];
    }
    if (next < few) break;
    ++reach;
  }
  return static_cast<std::int32_t>(reach);
}

std::int32_t ScreenGapTolerance(const ToleranceHistogram& image, const ToleranceHistogram& border) {
  const std::int32_t reach = ScreenReach(border);
  if (reach == 0) return OtsuTolerance(image);
  const auto count = [&](std::int32_t t) {
    return static_cast<double>(image[static_cast<std::size_t>(t)]);
  };
  // The first and the last tolerance beyond the screen that keep any pixel.
  std::int32_t low = reach + 1, high = 255;
  while (low <= 255 && count(low) == 0) ++low;
  while (high > reach && count(high) == 0) --high;
  if (low > 255) return 254;  // nothing but screen: remove all of it
  if (low == high) return low - 1;
  double pixels = 0, weighted = 0;
  for (std::int32_t t = low; t <= high; ++t) {
    pixels += count(t);
    weighted += count(t) * t;
  }
  std::int32_t best = low;
  double bestVariance = -1;
  double below = 0, belowWeighted = 0;
  for (std::int32_t v = low; v < high; ++v) {
    below += count(v);
    belowWeighted += count(v) * v;
    const double above = pixels - below;
    const double gap = belowWeighted / below - (weighted - belowWeighted) / above;
    const double variance = below * above * (gap * gap);
    // Ties span an empty stretch: its top leaves the most screen removed.
    if (variance >= bestVariance) {
      bestVariance = variance;
      best = v;
    }
  }
  // The split parts the soft edges from the subject, but where the edges are many (a flat
  // screen) it falls among them. The ramp fits best when it ends at the subject: the top of
  // the gap is the tolerance below the first that holds 1 in 20 of the subject's pixels.
  std::uint64_t subject = 0;
  for (std::int32_t t = best + 1; t <= high; ++t) subject += image[static_cast<std::size_t>(t)];
  for (std::int32_t t = best + 1; t <= high; ++t) {
    if (image[static_cast<std::size_t>(t)] * 20 >= subject) return t - 1;
  }
  return best;
}

std::int32_t ChosenTolerance(const ToleranceHistogram& histogram, const KeyRequest& request,
                             const PixelImage& image) {
  return ScreenGapTolerance(histogram, BorderFirstKeptHistogram(request, image));
}

ToleranceChoice ChooseTolerance(const KeyRequest& request, const PixelImage& image, int threads) {
  ToleranceChoice choice;
  choice.histogram = FirstKeptHistogram(request, image, threads);
  choice.tolerance = ChosenTolerance(choice.histogram, request, image);
  return choice;
}

std::int32_t ToleranceInEffect(const KeyRequest& request, const PixelImage& image, int threads) {
  if (!request.autoTolerance) return request.tolerance;
  return ChooseTolerance(request, image, threads).tolerance;
}

}  // namespace keyfade
