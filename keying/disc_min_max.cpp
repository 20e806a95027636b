#include "keying/disc_min_max.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "keying/team_size.h"

namespace keyfade {
namespace {

struct Larger {
  static constexpr std::uint8_t kNeutral = 0;
  static std::uint8_t Of(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
};
struct Smaller {
  static constexpr std::uint8_t kNeutral = 255;
  static std::uint8_t Of(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }
};

// One thread's rows for the running extremes (van Herk / Gil-Werman): the source row padded
// with the neutral value by the half-width on both sides, and within blocks of 2h + 1 the
// extreme from the block's start (ahead) and to its end (behind).
struct RowBuffers {
  std::vector<std::uint8_t> padded, ahead, behind, result;
};

// result[x] = Op(result[x], the extreme of row[x - h .. x + h] within 0..width - 1).
template <typename Op>
void FoldRunningExtreme(const std::uint8_t* row, std::int64_t width, std::int64_t h,
                        RowBuffers& b) {
  std::uint8_t* result = b.result.data();
  if (h == 0) {
    for (std::int64_t x = 0; x < width; ++x) result[x] = Op::Of(result[x], row[x]);
    return;
  }
  const std::int64_t block = 2 * h + 1;
  const std::int64_t length = (width + 2 * h + block - 1) / block * block;
  std::uint8_t* p = b.padded.data();
  std::memset(p, Op::kNeutral, static_cast<std::size_t>(h));
  std::memcpy(p + h, row, static_cast<std::size_t>(width));
  std::memset(p + h + width, Op::kNeutral, static_cast<std::size_t>(length - h - width));
  std::uint8_t* ahead = b.ahead.data();
  std::uint8_t* behind = b.behind.data();
  for (std::int64_t start = 0; start < length; start += block) {
    ahead[start] = p[start];
    for (std::int64_t i = start + 1; i < start + block; ++i) ahead[i] = Op::Of(ahead[i - 1], p[i]);
    const std::int64_t last = start + block - 1;
    behind[last] = p[last];
    for (std::int64_t i = last - 1; i >= start; --i) behind[i] = Op::Of(behind[i + 1], p[i]);
  }
  // The window p[x .. x + 2h] spans the end of one block and the start of the next.
  for (std::int64_t x = 0; x < width; ++x) {
    result[x] = Op::Of(result[x], Op::Of(behind[x], ahead[x + 2 * h]));
  }
}

template <typename Op>
void DiscExtreme(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius, int threads) {
  const std::int64_t width = in.columns(), height = in.rows();
  if (width == 0 || height == 0) return;
  if (radius <= 0) {
    std::memcpy(out.data(), in.data(), in.size());
    return;
  }
  std::vector<std::int64_t> halfWidth(static_cast<std::size_t>(2 * radius + 1));
  for (std::int32_t dy = -radius; dy <= radius; ++dy) {
    halfWidth[static_cast<std::size_t>(dy + radius)] = DiscHalfWidth(radius, dy);
  }
  const std::size_t longest = static_cast<std::size_t>(width + 4 * radius + 2);
  const std::uint8_t* source = in.data();
  std::uint8_t* target = out.data();
#pragma omp parallel num_threads(TeamSize(threads, height))
  {
    RowBuffers b;
    b.padded.resize(longest);
    b.ahead.resize(longest);
    b.behind.resize(longest);
    b.result.resize(static_cast<std::size_t>(width));
#pragma omp for schedule(dynamic, 4)
    for (std::int64_t y = 0; y < height; ++y) {
      std::fill(b.result.begin(), b.result.end(), Op::kNeutral);
      const std::int64_t first = std::max<std::int64_t>(-radius, -y);
      const std::int64_t last = std::min<std::int64_t>(radius, height - 1 - y);
      for (std::int64_t dy = first; dy <= last; ++dy) {
        FoldRunningExtreme<Op>(source + (y + dy) * width, width,
                               halfWidth[static_cast<std::size_t>(dy + radius)], b);
      }
      std::memcpy(target + y * width, b.result.data(), static_cast<std::size_t>(width));
    }
  }
}

}  // namespace

std::int32_t DiscHalfWidth(std::int32_t radius, std::int32_t dy) {
  const std::int64_t square = std::int64_t{radius} * radius - std::int64_t{dy} * dy;
  auto h = static_cast<std::int64_t>(std::sqrt(static_cast<double>(square)));
  while (h * h > square) --h;
  while ((h + 1) * (h + 1) <= square) ++h;
  return static_cast<std::int32_t>(h);
}

void DiscMax(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius, int threads) {
  DiscExtreme<Larger>(in, out, radius, threads);
}

void DiscMin(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius, int threads) {
  DiscExtreme<Smaller>(in, out, radius, threads);
}

}  // namespace keyfade
