/*
 * Counts the colors of the visible pixels in a hash map and keeps the leader up to date in the
 * same pass, so the map is never searched for its maximum.
 */
#include "gimp/border_color.h"

#include <unordered_map>

namespace keyfade::gimp {

std::optional<KeyColor> MostFrequentColor(const std::uint8_t* rgba, std::size_t count) {
  struct Seen {
    std::size_t count = 0;
    std::size_t first = 0;
  };
  std::unordered_map<std::uint32_t, Seen> seen;
  std::optional<std::uint32_t> best;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    if (p[3] == 0) continue;
    const std::uint32_t color = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    auto [at, added] = seen.try_emplace(color, Seen{0, i});
    ++at->second.count;
    if (!best) {
      best = color;
      continue;
    }
    const Seen& leader = seen[*best];
    // For the pixels A, B, B, A, B leads after the third; the fourth brings A level at two, and A
    // takes the lead back because it was first seen at 0, not 1.
    if (at->second.count > leader.count ||
        (at->second.count == leader.count && at->second.first < leader.first)) {
      best = color;
    }
  }
  if (!best) return std::nullopt;
  return KeyColor{static_cast<std::int32_t>(*best & 0xff),
                  static_cast<std::int32_t>((*best >> 8) & 0xff),
                  static_cast<std::int32_t>(*best >> 16)};
}

}  // namespace keyfade::gimp
