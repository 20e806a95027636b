#include "keying/disc_min_max.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "keying/work_pieces.h"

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

// How one source row's running extremes are made. Writing e_h for the extreme over x - h ..
// x + h, e_(h+s)(x) = Op(e_h(x - s), e_h(x + s)) whenever s <= h, because the two windows then
// meet; e_1 is the extreme of three neighbours. From e_1 the half-widths grow by at most
// doubling, through every half-width that the disc needs, each step one pass of the row.
using Step = DiscScratch::Step;

void StepsFor(const std::vector<std::int64_t>& halfWidths, std::vector<std::int64_t>& wanted,
              std::vector<Step>& steps) {
  wanted.assign(halfWidths.begin(), halfWidths.end());
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  steps.clear();
  std::int64_t h = 0;
  for (const std::int64_t target : wanted) {
    while (h < target) {
      const std::int64_t next = h == 0 ? 1 : std::min(target, 2 * h);
      steps.push_back({h == 0 ? 0 : next - h, false, next});
      h = next;
    }
    if (steps.empty() || steps.back().halfWidth != target) {
      steps.push_back({-1, true, target});  // e_0 itself
    } else {
      steps.back().needed = true;
    }
  }
}

template <typename Op>
void DiscExtreme(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius,
                 DiscScratch& scratch, int threads, const RowRunner& runner = RowRunner()) {
  const std::int64_t width = in.columns(), height = in.rows();
  if (width == 0 || height == 0) return;
  if (radius <= 0) {
    std::memcpy(out.data(), in.data(), in.size());
    return;
  }
  const std::int64_t r = radius, slots = 2 * r + 1, padded = width + 2 * r;
  std::vector<std::int64_t>& halfWidth = scratch.halfWidth;
  halfWidth.resize(static_cast<std::size_t>(slots));
  for (std::int64_t dy = -r; dy <= r; ++dy) {
    halfWidth[static_cast<std::size_t>(dy + r)] =
        DiscHalfWidth(radius, static_cast<std::int32_t>(dy));
  }
  // Each step raises the half-width, which stays within the radius, and e_0 may come first:
  // reserved so that no push_back reallocates on a later call of the same radius.
  scratch.wanted.reserve(static_cast<std::size_t>(slots));
  scratch.steps.reserve(static_cast<std::size_t>(r + 2));
  StepsFor(halfWidth, scratch.wanted, scratch.steps);
  const std::vector<Step>& steps = scratch.steps;

  // Bands of output rows; each reads the radius's rows above and below it. Several bands a
  // thread, handed out as threads come free, so that a thread the system holds back delays
  // only its band, not a whole share; a band at least the disc's height keeps the rows read
  // twice few.
  const int teams = ThreadCount(threads, height);
  const std::int64_t band =
      std::max<std::int64_t>(2 * r + 1, (height + 4 * teams - 1) / (4 * teams));
  const std::int64_t bands = (height + band - 1) / band;
  std::vector<DiscScratch::Rows>& buffers = scratch.rows;
  if (buffers.size() < static_cast<std::size_t>(teams)) {
    buffers.resize(static_cast<std::size_t>(teams));
  }
  for (DiscScratch::Rows& b : buffers) {
    b.current.resize(static_cast<std::size_t>(padded));
    b.next.resize(static_cast<std::size_t>(padded));
    b.gathered.resize(static_cast<std::size_t>(slots * width));
  }
  const std::uint8_t* source = in.data();
  std::uint8_t* target = out.data();

  const auto bandJob = [&](std::size_t thread, std::int64_t t) {
    const std::int64_t y0 = t * band, y1 = std::min(height, y0 + band);
    DiscScratch::Rows& b = buffers[thread];
    const auto slot = [&](std::int64_t y) { return b.gathered.data() + (y % slots) * width; };
    const std::int64_t first = std::max<std::int64_t>(0, y0 - r);
    const std::int64_t last = std::min(height - 1, y1 - 1 + r);
    for (std::int64_t y = y0; y <= std::min(y1 - 1, first + r); ++y) {
      std::memset(slot(y), Op::kNeutral, static_cast<std::size_t>(width));
    }
    for (std::int64_t row = first; row <= last; ++row) {
      if (row > first && row + r < y1 && row + r >= y0) {
        std::memset(slot(row + r), Op::kNeutral, static_cast<std::size_t>(width));
      }
      std::uint8_t* e = b.current.data();
      std::uint8_t* spare = b.next.data();
      std::memset(e, Op::kNeutral, static_cast<std::size_t>(r));
      std::memcpy(e + r, source + row * width, static_cast<std::size_t>(width));
      std::memset(e + r + width, Op::kNeutral, static_cast<std::size_t>(r));
      std::int64_t reach = 0;  // e holds e_h on reach .. padded - reach - 1
      for (const Step& step : steps) {
        if (step.shift == 0) {
#pragma omp simd
          for (std::int64_t i = reach + 1; i < padded - reach - 1; ++i) {
            spare[i] = Op::Of(Op::Of(e[i - 1], e[i]), e[i + 1]);
          }
          reach += 1;
          std::swap(e, spare);
        } else if (step.shift > 0) {
          const std::int64_t s = step.shift;
#pragma omp simd
          for (std::int64_t i = reach + s; i < padded - reach - s; ++i) {
            spare[i] = Op::Of(e[i - s], e[i + s]);
          }
          reach += s;
          std::swap(e, spare);
        }
        if (!step.needed) continue;
        // Output row y takes source row y + dy at half-width h(dy).
        for (std::int64_t dy = -r; dy <= r; ++dy) {
          if (halfWidth[static_cast<std::size_t>(dy + r)] != step.halfWidth) continue;
          const std::int64_t y = row - dy;
          if (y < y0 || y >= y1) continue;
          std::uint8_t* gather = slot(y);
          const std::uint8_t* extreme = e + r;
#pragma omp simd
          for (std::int64_t x = 0; x < width; ++x) gather[x] = Op::Of(gather[x], extreme[x]);
        }
      }
      const std::int64_t done = row - r;
      if (done >= y0 && done < y1) {
        std::memcpy(target + done * width, slot(done), static_cast<std::size_t>(width));
      }
    }
    for (std::int64_t y = std::max(y0, last - r + 1); y < y1; ++y) {
      std::memcpy(target + y * width, slot(y), static_cast<std::size_t>(width));
    }
  };
  runner.Run(bands, teams, bandJob, 1);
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
  DiscScratch scratch;
  DiscExtreme<Larger>(in, out, radius, scratch, threads);
}

void DiscMin(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius, int threads) {
  DiscScratch scratch;
  DiscExtreme<Smaller>(in, out, radius, scratch, threads);
}

void DiscMaxReusing(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius,
                    DiscScratch& scratch, int threads, const RowRunner& runner) {
  DiscExtreme<Larger>(in, out, radius, scratch, threads, runner);
}

void DiscMinReusing(const ChannelPlane& in, ChannelPlane& out, std::int32_t radius,
                    DiscScratch& scratch, int threads, const RowRunner& runner) {
  DiscExtreme<Smaller>(in, out, radius, scratch, threads, runner);
}

}  // namespace keyfade
