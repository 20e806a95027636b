#pragma once
// The warmth of the subject behind a soft edge. With d a colour's screen excess (its screen
// channel less the larger of the other two), a pixel I = a F + (1 - a) P over the plate P has
// d(I) = a d(F) + (1 - a) d(P) while the larger channel stays the same, so
// a = (d(P) - d(I)) / (d(P) - d(F)). The colour difference takes d(F) = 0, exact for a
// neutral subject and too opaque for a warm one (d(F) < 0: red text on green, brown hair on
// blue). A subject's warmth, -d(F), is read from its solid pixels: those whose own excess is
// 0 or below, which the colour difference holds opaque. Each such pixel is a sample of warmth
// min(-d(I), 254); every pixel's warmth is the mean of the samples within kWarmthReach in x
// and in y (a square), rounded to the nearest integer, halves up, and 0 where there is none.
// The sums are integers, so the result is the same for any thread count.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keying/channel_plane.h"
#include "keying/screen_colour.h"

namespace keyfade {

inline constexpr std::int32_t kWarmthReach = 8;

// samples[x]: 0 where pixel x is no sample, else its warmth + 1.
void WarmthSampleRow(const std::uint8_t* const c[3], const ScreenChannels& channels,
                     std::uint8_t* samples, std::size_t n);

// The room WarmthOf keeps between calls: it only grows.
struct WarmthScratch {
  std::vector<std::uint16_t> sums, counts;       // each row's sums across, a plane each
  std::vector<std::vector<std::uint32_t>> rows;  // one a thread: a row's running sums
};

// `warmth` gets every pixel's mean warmth from the plane of `samples`, of one size.
void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads = 0);

}  // namespace keyfade
