#pragma once
// A number from the host made a signed 32-bit integer. Whole numbers of any width and
// doubles convert, a double rounded to nearest with halves to even; booleans, text,
// containers and anything else are a type mismatch, values outside the range an overflow.
// Throws Failure.

#include <QVariant>
#include <cstdint>

namespace keyfade {

std::int32_t HostNumberToInt32(const QVariant& value);

}  // namespace keyfade
