// The conversion of stored look texts to 32-bit integers.
#include "look/look_value.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace keyfade {
namespace {

struct Accepted {
  const char* text;
  std::int32_t value;
};

TEST(ParseLookValue, AcceptsPlainDecimalsRoundingHalvesToEven) {
  // The range is checked after rounding. -2147483648.5 goes to the even -2147483648 and fits,
  // while 2147483647.5 in the refusals below goes up to the even 2147483648 and overflows. The
  // smallest value is written as a subtraction because C++ has no negative literals and 2147483648
  // does not fit an int.
  const Accepted cases[] = {
      {"0", 0},
      {"14737632", 14737632},
      {"-1", -1},
      {"+7", 7},
      {"  42\t", 42},
      {"007", 7},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-3.5", -4},
      {"0.5", 0},
      {"-0.5", 0},
      {"2.49999", 2},
      {"2.51", 3},
      // Rounded on the digits, not through a double, which would see exactly 2.5 here.
      {"2.50000000000000000001", 3},
      {"4.", 4},
      {".5", 0},
      {".6", 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483646.5", 2147483646},
      {"-2147483648.4", -2147483647 - 1},
      {"-2147483648.5", -2147483647 - 1},  // the even neighbour is still in range
      {"000000000000000000000000001", 1},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLookValue(QString::fromLatin1(c.text)), c.value);
  }
}

struct Refused {
  const char* text;
  int number;
};

TEST(ParseLookValue, RefusesEmptyTextNonNumbersAndValuesBeyond32Bits) {
  // Texts that are no plain decimal, such as an exponent, a hexadecimal prefix, a decimal comma or
  // a sign without digits, get one number. Well-formed numbers outside the range get another,
  // however many digits they have.
  const Refused cases[] = {
      {"", failure::kTypeMismatch},
      {"   ", failure::kTypeMismatch},
      {"abc", failure::kTypeMismatch},
      {"12abc", failure::kTypeMismatch},
      {"1 2", failure::kTypeMismatch},
      {"+", failure::kTypeMismatch},
      {"-", failure::kTypeMismatch},
      {".", failure::kTypeMismatch},
      {"+-1", failure::kTypeMismatch},
      {"1.2.3", failure::kTypeMismatch},
      {"1e3", failure::kTypeMismatch},
      {"0x10", failure::kTypeMismatch},
      {"1,5", failure::kTypeMismatch},
      {"2147483648", failure::kOverflow},
      {"-2147483649", failure::kOverflow},
      {"2147483647.5", failure::kOverflow},
      {"99999999999999999999999999", failure::kOverflow},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseLookValue(QString::fromLatin1(c.text));
      // ADD_FAILURE records the miss and goes on, so the remaining cases still run; FAIL would
      // leave the test at the first one.
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), c.number);
      EXPECT_FALSE(failure.description().isEmpty());
    }
  }
}

TEST(ParseLookValue, RefusesDigitsOfOtherScripts) {
  // Arabic-Indic digits are digits to Unicode, not to a plain decimal number.
  EXPECT_THROW(ParseLookValue(QString::fromUtf8("\u0661\u0662")), Failure);
  EXPECT_THROW(ParseLookValue(QString::fromUtf8("\uff11")), Failure);  // full-width 1
}

}  // namespace
}  // namespace keyfade
