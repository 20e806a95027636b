/*
 * Works out each alpha byte on its own, from the colour bytes at the same position, so no pixel's
 * result depends on another's.
 */
#include "keying/build_alpha_plane.h"

#include "keying/alpha_from_distance.h"

namespace keyfade {

void BuildAlphaPlane(const PassSettings& settings, const ChannelPlane& r, const ChannelPlane& g,
                     const ChannelPlane& b, ChannelPlane& a, std::int32_t maxX, std::int32_t maxY) {
  const KeyColor key = settings.key;
  // 64-bit counters: a bound of 2^31 - 1 must end the loop, not overflow it.
  for (std::int64_t y = 0; y <= maxY; ++y) {
    for (std::int64_t x = 0; x <= maxX; ++x) {
      // Both counters lie in 0..2^31 - 1 here, so narrowing them to 32 unsigned bits loses
      // nothing.
      const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
      const float d = KeyDistance(settings.type, r.at(ux, uy), g.at(ux, uy), b.at(ux, uy), key.red,
                                  key.green, key.blue);
      a.at(ux, uy) = AlphaFromDistance(d, settings.toleranceFactor, settings.curve);
    }
  }
}

}  // namespace keyfade
