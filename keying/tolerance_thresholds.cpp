/*
 * Inverts the alpha formula, so that a distance gives the smallest tolerance keeping it.
 * ThresholdDistances probes AlphaFromDistance for each tolerance's cutoff, FirstKept searches
 * those ascending cutoffs, and FirstKeptTable precomputes that search over spans of floats.
 * Between the first step and the other two, the caller puts -infinity in entry 0.
 */
#include "keying/tolerance_thresholds.h"

#include <bit>
#include <limits>

#include "keying/alpha_from_distance.h"
#include "keying/key_parameters.h"

namespace keyfade {

std::array<float, 256> ThresholdDistances(bool curve) {
  std::array<float, 256> thresholds{};
  thresholds[255] = std::numeric_limits<float>::infinity();
  // Non-negative floats order as their bit patterns do, and keeping falls with the distance:
  // search the patterns of 0 .. infinity for the last one still kept.
  for (std::int32_t t = kToleranceMin; t < 255; ++t) {
    const std::int32_t factor = ToleranceFactor(t);
    std::uint32_t low = 0;  // distance 0 is kept at every tolerance
    std::uint32_t high = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    // Throughout, low's pattern is kept and high's is taken as not kept; once they are adjacent,
    // low is the exact cutoff.
    while (high - low > 1) {
      const std::uint32_t middle = low + (high - low) / 2;
      if (AlphaFromDistance(std::bit_cast<float>(middle), factor, curve) > 0) {
        low = middle;
      } else {
        high = middle;
      }
    }
    thresholds[static_cast<std::size_t>(t)] = std::bit_cast<float>(low);
  }
  return thresholds;
}

std::size_t FirstKept(const std::array<float, 256>& thresholds, float d) {
  std::size_t below = 0;  // thresholds[below] < d
  // The steps sum to 255, so the index stays in range; ending at below = 2 returns 3.
  for (std::size_t step = 128; step > 0; step /= 2) {
    below += thresholds[below + step] < d ? step : 0;
  }
  return below + 1;
}

FirstKeptTable::FirstKeptTable(const std::array<float, 256>& thresholds)
    : thresholds_(thresholds), smallAreFirst_(thresholds[1] >= std::bit_cast<float>(kFrom)) {
  for (std::uint32_t span = 0; span < spans_.size(); ++span) {
    const std::uint32_t low = kFrom + (span << kShift);
    const std::size_t first = FirstKept(thresholds, std::bit_cast<float>(low));
    // First kept never falls as distance grows, so equal ends settle the whole span.
    const std::size_t last = FirstKept(thresholds, std::bit_cast<float>(low + (1u << kShift) - 1));
    spans_[span] = static_cast<std::uint8_t>(first == last ? first : 0);
  }
}

std::size_t FirstKeptTable::operator()(float d) const {
  const auto bits = std::bit_cast<std::uint32_t>(d);
  if (bits < kFrom && smallAreFirst_) return 1;
  if (bits >= kFrom && bits < kTo) {
    // For example, 256.0f is 0x43800000, which gives span 0x800.
    const std::uint8_t t = spans_[(bits - kFrom) >> kShift];
    if (t != 0) return t;
  }
  return FirstKept(thresholds_, d);
}

}  // namespace keyfade
