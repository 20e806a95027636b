#include "look/look_value.h"

#include <limits>

#include "platform/failure.h"

namespace keyfade {
namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The text as a message shows it: a stored value may be of any length.
QString Shown(const QString& text) {
  constexpr qsizetype kShownLength = 40;
  return text.size() <= kShownLength ? text : text.left(kShownLength) + QStringLiteral("...");
}

[[noreturn]] void NotANumber(const QString& text) {
  throw Failure(failure::kTypeMismatch,
                QStringLiteral("the look value \"%1\" is not a decimal number").arg(Shown(text)));
}

[[noreturn]] void OutOfRange(const QString& text) {
  throw Failure(failure::kOverflow,
                QStringLiteral("the look value \"%1\" does not fit a signed 32-bit integer")
                    .arg(Shown(text)));
}

// Whether the fraction's digits round the whole part away from zero, halves to even.
bool RoundsUp(QStringView fraction, bool wholeIsOdd) {
  if (fraction.isEmpty()) return false;
  if (fraction[0] > u'5') return true;
  if (fraction[0] < u'5') return false;
  for (qsizetype i = 1; i < fraction.size(); ++i) {
    if (fraction[i] != u'0') return true;
  }
  return wholeIsOdd;
}

}  // namespace

std::int32_t ParseLookValue(const QString& text) {
  const QStringView s = QStringView(text).trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  const qsizetype wholeStart = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  const QStringView whole = s.sliced(wholeStart, i - wholeStart);
  QStringView fraction;
  if (i < s.size() && s[i] == u'.') {
    const qsizetype fractionStart = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    fraction = s.sliced(fractionStart, i - fractionStart);
  }
  if (i != s.size() || (whole.isEmpty() && fraction.isEmpty())) NotANumber(text);

  // Sum the whole digits in 64 bits, stopping as soon as the value leaves the 32-bit
  // range, so that any number of digits is safe.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
  std::int64_t magnitude = 0;
  for (const QChar c : whole) {
    magnitude = magnitude * 10 + (c.unicode() - u'0');
    if (magnitude > kLimit) OutOfRange(text);
  }
  if (RoundsUp(fraction, magnitude % 2 != 0)) ++magnitude;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    OutOfRange(text);
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace keyfade
