/*
 * Converts by switching on the exact type the QVariant stores, so nothing is coerced from text or
 * booleans. Signed integers, unsigned integers and floating point take separate routes, since each
 * needs its own range test before the narrowing cast. A value out of range is thrown as a Failure,
 * not clamped or wrapped.
 */
#include "platform/host_number.h"

#include <cmath>
#include <limits>

#include "platform/failure.h"

namespace keyfade {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void Overflow(const QString& shown) {
  throw Failure(failure::kOverflow,
                QStringLiteral("the number %1 does not fit a signed 32-bit integer").arg(shown));
}

std::int32_t FromSigned(std::int64_t v) {
  if (v < kMin || v > kMax) Overflow(QString::number(v));
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::int32_t HostNumberToInt32(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
      return FromSigned(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong v = value.toULongLong();
      // Compared while still unsigned: as an int64, 18446744073709551615 would become -1 and pass.
      if (v > static_cast<qulonglong>(kMax)) Overflow(QString::number(v));
      return static_cast<std::int32_t>(v);
    }
    case QMetaType::Float:
    case QMetaType::Double: {
      const double v = value.toDouble();
      // NaN would pass the range test below, where both comparisons are false for it, and its cast
      // is undefined.
      if (!std::isfinite(v)) Overflow(QString::number(v));
      const double rounded = std::nearbyint(v);  // to nearest, halves to even
      // Tested after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5 becomes
      // 2147483648 and overflows.
      if (rounded < static_cast<double>(kMin) || rounded > static_cast<double>(kMax)) {
        Overflow(QString::number(v, 'g', 17));
      }
      return static_cast<std::int32_t>(rounded);
    }
    default:
      throw Failure(failure::kTypeMismatch,
                    QStringLiteral("expected a number, got a value of type %1")
                        .arg(QString::fromLatin1(value.isValid() ? value.typeName() : "none")));
  }
}

}  // namespace keyfade
