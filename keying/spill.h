#pragma once
// Spill suppression: screen light left on the subject shows as a screen channel above both of
// the others. Each kept pixel's screen channel is limited to the larger of its other two,
// except where `keep` is 1: pixels that the matte holds for the subject's own colour.

#include <cstddef>
#include <cstdint>

#include "keying/screen_colour.h"

namespace keyfade {

// changed[x] (0 or 1) becomes 1 where the screen channel was limited, and stays as it was
// elsewhere.
void LimitSpill(std::uint8_t* const c[3], const ScreenChannels& channels, const std::uint8_t* alpha,
                const std::uint8_t* keep, std::uint8_t* changed, std::size_t n);

}  // namespace keyfade
