#pragma once
// The distance measures; their texts are in key_parameters.h. The first five are the filter's;
// the wrapped ones measure hue round the circle, so that a hue just above 0 is near one just
// below 255.

#include <cstdint>
#include <string_view>

#include "keying/key_parameters.h"

namespace keyfade {

enum class KeyType : std::int32_t {
  RgbDifference = 0,
  HsvDifference = 1,
  HDifference = 2,
  SDifference = 3,
  VDifference = 4,
  HDifferenceWrapped = 5,
  HsvDifferenceWrapped = 6,
};

// The filter's texts (kKeyTypeTexts): exact, case- and space-sensitive match; any other
// text, a wrapped type's included, is "RGB difference".
KeyType KeyTypeFromText(std::string_view text);

}  // namespace keyfade
