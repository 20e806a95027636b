#pragma once
// The five distance measures and the texts that name them in the key-type box.

#include <array>
#include <cstdint>
#include <string_view>

namespace keyfade {

enum class KeyType : std::int32_t {
  RgbDifference = 0,
  HsvDifference = 1,
  HDifference = 2,
  SDifference = 3,
  VDifference = 4,
};

inline constexpr std::array<std::string_view, 5> kKeyTypeTexts = {
    "RGB difference", "HSV difference", "H difference", "S difference", "V difference"};

// Exact, case- and space-sensitive match; any other text is "RGB difference".
KeyType KeyTypeFromText(std::string_view text);

}  // namespace keyfade
