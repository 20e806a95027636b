#pragma once
// The five distance measures; their texts are in key_parameters.h.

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
};

// Exact, case- and space-sensitive match; any other text is "RGB difference".
KeyType KeyTypeFromText(std::string_view text);

}  // namespace keyfade
