// The keyed alpha meeting the image's own: every mode, with and without invert.

#include <gtest/gtest.h>

#include <cstdlib>

#include "keying/alpha_combine.h"

namespace keyfade {
namespace {

TEST(CombinedAlpha, EveryModeWithAndWithoutInvert) {
  // The alphas are ints so that a failure prints numbers, not characters. Invert acts on the keyed
  // alpha before the combine: 200 becomes 55, and min(55, 100) is 55, where inverting afterwards
  // would give 255 - 100 = 155.
  const struct {
    Combine combine;
    bool invert;
    int keyed, own, expected;
  } cases[] = {
      {Combine::Replace, false, 200, 10, 200},  {Combine::Replace, true, 200, 10, 55},
      {Combine::Min, false, 200, 10, 10},       {Combine::Min, false, 5, 10, 5},
      {Combine::Min, true, 200, 100, 55},       {Combine::Multiply, false, 255, 77, 77},
      {Combine::Multiply, false, 128, 128, 64},  // 64.25
      {Combine::Multiply, false, 200, 100, 78},  // 78.43
      {Combine::Multiply, false, 3, 170, 2},     // 2.0
      {Combine::Multiply, true, 0, 0, 0},       {Combine::Multiply, true, 0, 255, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CombinedAlpha(static_cast<std::uint8_t>(c.keyed), static_cast<std::uint8_t>(c.own),
                            c.invert, c.combine),
              c.expected)
        << "keyed " << c.keyed << " own " << c.own << " invert " << c.invert;
  }
}

TEST(CombinedAlpha, MultiplyIsTheNearestByteForEveryPair) {
  for (int keyed = 0; keyed < 256; ++keyed) {
    for (int own = 0; own < 256; ++own) {
      const double exact = keyed * own / 255.0;
      const int got = CombinedAlpha(static_cast<std::uint8_t>(keyed),
                                    static_cast<std::uint8_t>(own), false, Combine::Multiply);
      // A tolerance of one half still names a single byte: keyed * own / 255 never ends in exactly
      // .5, because 255 is odd. 128 * 128 / 255 = 64.25 has to give 64.
      ASSERT_LE(std::abs(got - exact), 0.5) << keyed << " x " << own;
    }
  }
}

}  // namespace
}  // namespace keyfade
