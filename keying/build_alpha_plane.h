#pragma once
// The keying pass: rewrites every byte of the alpha plane from the colour planes.
// The planes must cover x 0..maxX and y 0..maxY (checked where they enter the program);
// a bound below 0 visits no pixel.

#include <cstdint>

#include "keying/channel_plane.h"
#include "keying/key_distance.h"
#include "keying/key_type.h"

namespace keyfade {

struct PassSettings {
  KeyType type = KeyType::RgbDifference;
  KeyColor key;
  std::int32_t toleranceFactor = ToleranceFactor(kToleranceDefault);
  bool curve = false;
};

// The plain per-pixel loop: rows outer, columns inner, KeyDistance then AlphaFromDistance.
// It is the reference that every faster pass must match byte for byte.
void BuildAlphaPlane(const PassSettings& settings, const ChannelPlane& r, const ChannelPlane& g,
                     const ChannelPlane& b, ChannelPlane& a, std::int32_t maxX, std::int32_t maxY);

}  // namespace keyfade
