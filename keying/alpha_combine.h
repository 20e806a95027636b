#pragma once
// How a keyed alpha meets the alpha an image already has: inverted or not, then replacing
// it, multiplied with it or the smaller of the two.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keyfade {

enum class Combine : std::int32_t { Replace = 0, Multiply = 1, Min = 2 };

// The modes' names, indexed by Combine's value.
inline constexpr std::array<std::string_view, 3> kCombineTexts = {"replace", "multiply", "min"};

// The alpha byte from the keyed one and the image's own. Invert takes 255 - keyed before it
// is combined. Multiply rounds matte * own / 255 to the nearest byte: 2 * matte * own is even
// and 255 odd, so the quotient never falls on a half.
constexpr std::uint8_t CombinedAlpha(std::uint8_t keyed, std::uint8_t own, bool invert,
                                     Combine combine) {
  const unsigned matte = invert ? 255u - keyed : keyed;
  switch (combine) {
    case Combine::Replace:
      break;
    case Combine::Multiply:
      return static_cast<std::uint8_t>((matte * own + 127u) / 255u);
    case Combine::Min:
      return static_cast<std::uint8_t>(std::min(matte, unsigned{own}));
  }
  return static_cast<std::uint8_t>(matte);
}

// Rewrites the alpha bytes of `count` pixels in place: alpha[i * step] becomes
// CombinedAlpha(keyed[i], alpha[i * step], ...). For interleaved RGBA, pass the first alpha
// byte and a step of 4.
void CombineAlphaInPlace(const std::uint8_t* keyed, std::uint8_t* alpha, std::size_t step,
                         std::size_t count, bool invert, Combine combine);

}  // namespace keyfade
