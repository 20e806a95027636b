#include "keying/box_feather.h"

#include <omp.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "keying/work_pieces.h"

namespace keyfade {
namespace {

// Columns blurred together: one strip of a column pass, kept whole in a thread's buffers.
constexpr std::int64_t kStrip = 64;

// (sum + n div 2) div n by a multiply and a shift: for sums below 2^16 and n from 3 to 201 the
// error of the rounded-up reciprocal ceil(2^32 / n) stays below 2^-16 < 1/n, so the quotient
// is exact.
struct RoundedDivision {
  explicit RoundedDivision(std::int64_t n)
      : half(static_cast<std::uint32_t>(n / 2)),
        reciprocal(static_cast<std::uint32_t>(
            ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(n) - 1) /
            static_cast<std::uint64_t>(n))) {}
  std::uint8_t operator()(std::uint32_t sum) const {
    return static_cast<std::uint8_t>((std::uint64_t{sum + half} * reciprocal) >> 32);
  }
  std::uint32_t half;
  std::uint32_t reciprocal;
};

std::int64_t Clamped(std::int64_t i, std::int64_t count) {
  return i < 0 ? 0 : (i >= count ? count - 1 : i);
}

// One box blur of a line of `count` values. Only the ends need the repeated edge pixel; the
// middle slides the window without looking at the ends.
void BlurLine(const std::uint8_t* in, std::uint8_t* out, std::int64_t count, std::int64_t radius,
              const RoundedDivision& divide) {
  std::uint32_t sum = 0;
  for (std::int64_t i = -radius; i <= radius; ++i) sum += in[Clamped(i, count)];
  const std::int64_t middleFrom = std::min(radius, count);
  const std::int64_t middleTo = std::max(middleFrom, count - radius - 1);
  std::int64_t x = 0;
  for (; x < middleFrom; ++x) {
    out[x] = divide(sum);
    sum += in[Clamped(x + radius + 1, count)];
    sum -= in[0];
  }
  for (; x < middleTo; ++x) {
    out[x] = divide(sum);
    sum += in[x + radius + 1];
    sum -= in[x - radius];
  }
  for (; x < count; ++x) {
    out[x] = divide(sum);
    sum += in[count - 1];
    sum -= in[Clamped(x - radius, count)];
  }
}

// One box blur down `rows` lines of kStrip values (only the first `columns` of each are used).
void BlurDown(const std::uint8_t* in, std::uint8_t* out, std::uint32_t* sums, std::int64_t rows,
              std::int64_t columns, std::int64_t radius, const RoundedDivision& divide) {
  std::fill(sums, sums + kStrip, 0u);
  for (std::int64_t i = -radius; i <= radius; ++i) {
    const std::uint8_t* line = in + Clamped(i, rows) * kStrip;
    for (std::int64_t c = 0; c < columns; ++c) sums[c] += line[c];
  }
  for (std::int64_t y = 0; y < rows; ++y) {
    std::uint8_t* target = out + y * kStrip;
    const std::uint8_t* entering = in + Clamped(y + radius + 1, rows) * kStrip;
    const std::uint8_t* leaving = in + Clamped(y - radius, rows) * kStrip;
#pragma omp simd
    for (std::int64_t c = 0; c < kStrip; ++c) {
      target[c] = divide(sums[c]);
      sums[c] += entering[c];
      sums[c] -= leaving[c];
    }
  }
}

// `count` buffers of at least `length` values each.
template <typename T>
void Fit(std::vector<std::vector<T>>& buffers, std::size_t count, std::size_t length) {
  if (buffers.size() < count) buffers.resize(count);
  for (std::vector<T>& b : buffers) {
    if (b.size() < length) b.resize(length);
  }
}

}  // namespace

void Feather(ChannelPlane& matte, std::int32_t radius, int threads) {
  FeatherScratch scratch;
  Feather(matte, radius, scratch, threads);
}

void Feather(ChannelPlane& matte, std::int32_t radius, FeatherScratch& scratch, int threads) {
  const std::int64_t width = matte.columns(), height = matte.rows();
  if (radius <= 0 || width == 0 || height == 0) return;
  const RoundedDivision divide(2 * std::int64_t{radius} + 1);
  std::uint8_t* bytes = matte.data();

  // Every thread's buffers are had before the threads start, so that a failure to get them
  // is thrown to the caller rather than inside a thread.
  const int rowTeams = ThreadCount(threads, height);
  std::vector<std::vector<std::uint8_t>>& rowBuffers = scratch.rows;
  Fit(rowBuffers, static_cast<std::size_t>(2 * rowTeams), static_cast<std::size_t>(width));
#pragma omp parallel num_threads(rowTeams)
  {
    const auto team = static_cast<std::size_t>(omp_get_thread_num());
    std::uint8_t* first = rowBuffers[2 * team].data();
    std::uint8_t* second = rowBuffers[2 * team + 1].data();
#pragma omp for schedule(dynamic, 8)
    for (std::int64_t y = 0; y < height; ++y) {
      std::uint8_t* row = bytes + y * width;
      BlurLine(row, first, width, radius, divide);
      BlurLine(first, second, width, radius, divide);
      BlurLine(second, row, width, radius, divide);
    }
  }

  const std::int64_t strips = (width + kStrip - 1) / kStrip;
  const int stripTeams = ThreadCount(threads, strips);
  std::vector<std::vector<std::uint8_t>>& stripBuffers = scratch.strips;
  Fit(stripBuffers, static_cast<std::size_t>(2 * stripTeams),
      static_cast<std::size_t>(height * kStrip));
  std::vector<std::vector<std::uint32_t>>& stripSums = scratch.sums;
  Fit(stripSums, static_cast<std::size_t>(stripTeams), static_cast<std::size_t>(kStrip));
#pragma omp parallel num_threads(stripTeams)
  {
    const auto team = static_cast<std::size_t>(omp_get_thread_num());
    std::vector<std::uint8_t>& first = stripBuffers[2 * team];
    std::vector<std::uint8_t>& second = stripBuffers[2 * team + 1];
    std::vector<std::uint32_t>& sums = stripSums[team];
#pragma omp for schedule(dynamic)
    for (std::int64_t strip = 0; strip < strips; ++strip) {
      const std::int64_t x = strip * kStrip;
      const std::int64_t columns = std::min(kStrip, width - x);
      for (std::int64_t y = 0; y < height; ++y) {
        std::memcpy(first.data() + y * kStrip, bytes + y * width + x,
                    static_cast<std::size_t>(columns));
      }
      BlurDown(first.data(), second.data(), sums.data(), height, columns, radius, divide);
      BlurDown(second.data(), first.data(), sums.data(), height, columns, radius, divide);
      BlurDown(first.data(), second.data(), sums.data(), height, columns, radius, divide);
      for (std::int64_t y = 0; y < height; ++y) {
        std::memcpy(bytes + y * width + x, second.data() + y * kStrip,
                    static_cast<std::size_t>(columns));
      }
    }
  }
}

}  // namespace keyfade
