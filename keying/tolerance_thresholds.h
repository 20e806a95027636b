#pragma once
// Where each tolerance stops keeping: a pixel's "first kept" is the smallest tolerance 1..255
// at which its alpha from a key is above 0, which follows from its distance to the key alone.

#include <array>
#include <cstddef>
#include <cstdint>

namespace keyfade {

// thresholds[t] is the largest distance whose alpha is above 0 at tolerance t, with the curve or
// without; it grows with t, and thresholds[255] is infinite. A pixel's first kept for one key is
// the smallest t whose entry its distance does not exceed.
std::array<float, 256> ThresholdDistances(bool curve);

// The smallest t in 1..255 whose thresholds[t] distance `d` does not exceed, by halving;
// `thresholds[0]` must lie below every distance (-infinity).
std::size_t FirstKept(const std::array<float, 256>& thresholds, float d);

// FirstKept by table for most distances. Between 128 and 2^18, where every tolerance's
// threshold lies, distances that share their float's top 20 bits (a span of under 0.05 %)
// mostly share their first kept, which the table holds; 0 marks a span with a threshold
// inside it, left to the search. Below 128 every distance is kept at tolerance 1.
class FirstKeptTable {
 public:
  // `thresholds` as FirstKept takes them; it must outlive the table.
  explicit FirstKeptTable(const std::array<float, 256>& thresholds);
  // For d from 0 to infinity.
  std::size_t operator()(float d) const;

 private:
  static constexpr std::uint32_t kFrom = 0x43000000u;  // 128.0f
  static constexpr std::uint32_t kTo = 0x48800000u;    // 262144.0f
  static constexpr int kShift = 12;
  const std::array<float, 256>& thresholds_;
  bool smallAreFirst_;
  std::array<std::uint8_t, ((kTo - kFrom) >> kShift)> spans_{};
};

}  // namespace keyfade
