/*
 * Applies CombinedAlpha along a run, reading the keyed bytes one after another and the alpha bytes
 * `step` apart, so the bytes between them stay untouched.
 */
#include "keying/alpha_combine.h"

namespace keyfade {

void CombineAlphaInPlace(const std::uint8_t* keyed, std::uint8_t* alpha, std::size_t step,
                         std::size_t count, bool invert, Combine combine) {
  // One loop per mode, so that the mode's test is not made per pixel.
  switch (combine) {
    case Combine::Replace:
      for (std::size_t i = 0; i < count; ++i) {
        alpha[i * step] = CombinedAlpha(keyed[i], alpha[i * step], invert, Combine::Replace);
      }
      return;
    case Combine::Multiply:
      // Inverted, keyed 55 gives matte 200; over an own alpha of 128 that is (25600 + 127) / 255 =
      // 100.
      for (std::size_t i = 0; i < count; ++i) {
        alpha[i * step] = CombinedAlpha(keyed[i], alpha[i * step], invert, Combine::Multiply);
      }
      return;
    case Combine::Min:
      for (std::size_t i = 0; i < count; ++i) {
        alpha[i * step] = CombinedAlpha(keyed[i], alpha[i * step], invert, Combine::Min);
      }
      return;
  }
}

}  // namespace keyfade
