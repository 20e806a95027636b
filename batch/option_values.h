#pragma once
// The values of the command line's options, read from their texts. Each reader gives no
// value for a text it does not accept; none of them throws.

#include <QString>
#include <optional>

#include "keying/key_distance.h"
#include "keying/key_type.h"

namespace keyfade::batch {

// A whole number in min..max written in decimal digits only (no sign, no spaces).
std::optional<int> WholeNumberOf(const QString& text, int min, int max);

// "R,G,B" with each byte 0..255, or "#RRGGBB" in hexadecimal digits.
std::optional<KeyColor> KeyColorOf(const QString& text);

struct PixelPosition {
  int x = 0;  // image pixels, 0-based
  int y = 0;
};
// "X,Y" with both whole numbers from 0.
std::optional<PixelPosition> PixelPositionOf(const QString& text);

// The five texts as the panel shows them, or the short forms rgb, hsv, h, s, v, in any case.
std::optional<KeyType> KeyTypeOf(const QString& text);

}  // namespace keyfade::batch
