#pragma once
// The key the dialog starts from: the color a layer's border shows most, which for a photo
// taken against a screen is the screen.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "keying/key_distance.h"

namespace keyfade::gimp {

// The most frequent color of `count` RGBA pixels, leaving out the fully transparent ones,
// whose color nobody sees; a tie goes to the color seen first. None when every pixel is
// transparent (or there are none).
std::optional<KeyColor> MostFrequentColor(const std::uint8_t* rgba, std::size_t count);

}  // namespace keyfade::gimp
