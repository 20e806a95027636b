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
#include <type_traits>
#include <vector>

#include "keying/channel_plane.h"
#include "keying/row_runner.h"
#include "keying/screen_colour.h"

namespace keyfade {

inline constexpr std::int32_t kWarmthReach = 8;
// A flat subject's excess changes by at most kFlatLeast + kFlatNoise sigma between neighbours.
inline constexpr float kFlatLeast = 0.0f;
inline constexpr float kFlatNoise = 3.0f;

// samples[x]: 0 where pixel x is no sample, else its warmth + 1.
void WarmthSampleRow(const std::uint8_t* const c[3], const ScreenChannels& channels,
                     std::uint8_t* samples, std::size_t n);

// The same for a subject of the screen's hue, whose solid pixels the core raises
// (keying/screen_core.h). A raised pixel is a sample only where the subject is flat: no
// 4-neighbour's screen excess differs from its own by more than `flat` (smoke and shadows,
// which the core may raise too, change from pixel to pixel). excess[-1], excess[0] and
// excess[1] are the rows above, at and below (min(d, 255) with d below 0 as 0; the row itself
// where there is none). samples[x] is 0 where pixel x is no sample, 1 where it is solid and
// of no screen excess (d(I) <= 0: neutral or warm, which counts as excess 0), and
// min(d(I), 254) + 1 where it is a raised, flat pixel with d(I) > 0.
void ExcessRow(const std::uint8_t* const c[3], const ScreenChannels& channels, std::uint8_t* excess,
               std::size_t n);
// Returns whether any pixel of the row is a sample of excess above 0.
bool HueSampleRow(const std::uint8_t* const excess[3], const std::uint8_t* raised,
                  std::int32_t flat, std::uint8_t* samples, std::size_t n);

// The room WarmthOf keeps between calls: it only grows.
struct WarmthScratch {
  // One a thread: the window's rows of sums across (a ring) and the sums down.
  struct Band {
    std::vector<std::uint16_t> sums, counts;  // 2 kWarmthReach + 1 rows
    std::vector<std::size_t> from, to;        // each ring row's columns that may not be 0
    std::vector<std::uint32_t> down, number;
    std::vector<std::uint16_t> values, numbers, sixteen, spare;  // a row's, for its sums across
  };
  std::vector<Band> bands;
};

// `warmth` gets every pixel's mean of the samples of the plane `samples` (either kind), of one
// size.
void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads = 0);
// The same on `runner`'s threads, with the same bytes.
void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads, const RowRunner& runner);
// The same, and then(slot, y) for each row y as soon as its warmth is made, on the thread
// that made it (`slot` names the thread, as RowRunner::Run's), in the same run of the threads:
// a pass that needs row y's warmth alone, and changes nothing that the means read, need not
// wait for a run of its own. `then` must not throw.
template <typename Then>
void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads, const RowRunner& runner, Then&& then);

namespace warmth_detail {
using RowCall = void (*)(void*, std::size_t, std::int64_t);
void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads, const RowRunner& runner, void* then, RowCall call);
}  // namespace warmth_detail

template <typename Then>
void WarmthOf(const ChannelPlane& samples, ChannelPlane& warmth, WarmthScratch& scratch,
              int threads, const RowRunner& runner, Then&& then) {
  using Held = std::remove_reference_t<Then>;
  warmth_detail::WarmthOf(
      samples, warmth, scratch, threads, runner, const_cast<void*>(static_cast<const void*>(&then)),
      [](void* t, std::size_t slot, std::int64_t y) { (*static_cast<Held*>(t))(slot, y); });
}

}  // namespace keyfade
