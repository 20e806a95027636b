/*
 * Looks a text up in kKeyTypeTexts, where its index is the KeyType's number.
 */
#include "keying/key_type.h"

namespace keyfade {

KeyType KeyTypeFromText(std::string_view text) {
  for (std::size_t i = 0; i < kKeyTypeTexts.size(); ++i) {
    if (text == kKeyTypeTexts[i]) return static_cast<KeyType>(i);
  }
  return KeyType::RgbDifference;
}

}  // namespace keyfade
