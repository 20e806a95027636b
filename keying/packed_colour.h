#pragma once
// A colour packed in one number: 0xRRGGBB, red in the high byte, as CSS and GStreamer write
// colours. The one packed form inside the program; a host whose convention differs (GIMP's
// procedures take red + 256 x green + 65536 x blue) converts at its own edge.

#include <cstdint>

#include "keying/key_distance.h"

namespace keyfade {

inline constexpr std::uint32_t kLargestPackedColour = 0xFFFFFF;

// For a colour of bytes 0..255.
constexpr std::uint32_t PackedColourOf(const KeyColor& c) {
  return (static_cast<std::uint32_t>(c.red) << 16) | (static_cast<std::uint32_t>(c.green) << 8) |
         static_cast<std::uint32_t>(c.blue);
}

// Reads the low 24 bits of any value.
constexpr KeyColor ColourOfPacked(std::uint32_t packed) {
  return KeyColor{static_cast<std::int32_t>((packed >> 16) & 0xFF),
                  static_cast<std::int32_t>((packed >> 8) & 0xFF),
                  static_cast<std::int32_t>(packed & 0xFF)};
}

}  // namespace keyfade
