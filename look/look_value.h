#pragma once
// A look value as the host stores it, as text, made a signed 32-bit integer.
//
// Accepted: a plain decimal number with an optional sign and an optional fraction
// ("12", "-3", "+7.25", "4.", ".5"), blanks around it allowed. A fraction is rounded to
// the nearest whole number, exactly one half to the even neighbour; the rounding is done
// on the digits, so "2.5000000000000000001" gives 3. Empty text or anything else is a
// type mismatch (13); a number outside the signed 32-bit range is an overflow (6).
// Throws Failure. Pure: no Qt GUI, no state.

#include <QString>
#include <cstdint>

namespace keyfade {

std::int32_t ParseLookValue(const QString& text);

}  // namespace keyfade
