// ParseLookValue over any text. The input is read as UTF-8 or as raw UTF-16; texts that
// are a plain decimal number (with spaces around it, an optional sign and fraction) are
// checked against a reading of the digits made here, every other text must be refused as
// a type mismatch, and every whole number must read back as itself.

#include "look/look_value.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/failure.h"

namespace {

using keyfade::Failure;
namespace failure = keyfade::failure;

[[noreturn]] void Wrong(const char* what, const QString& text) {
  std::fprintf(stderr, "look value \"%s\": %s\n", text.toUtf8().constData(), what);
  std::abort();
}

struct Outcome {
  std::optional<std::int32_t> value;
  int failure = 0;
};

Outcome Parse(const QString& text) {
  try {
    return {keyfade::ParseLookValue(text), 0};
  } catch (const Failure& f) {
    if (f.number() != failure::kTypeMismatch && f.number() != failure::kOverflow)
      Wrong("an unexpected failure number", text);
    if (f.description().isEmpty()) Wrong("a failure without a description", text);
    return {std::nullopt, f.number()};
  }
}

// The digits of a plain decimal number: [spaces] [+|-] digits [. digits] [spaces], at least
// one digit, ASCII only. Empty when the text is not of that form.
struct Decimal {
  bool negative = false;
  std::string whole, fraction;
};

std::optional<Decimal> Plain(const QString& text) {
  const std::string s = text.toStdString();
  if (QString::fromStdString(s) != text) return std::nullopt;
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::nullopt;
  const std::size_t e = s.find_last_not_of(' ') + 1;
  Decimal d;
  if (s[b] == '+' || s[b] == '-') d.negative = s[b++] == '-';
  std::size_t i = b;
  while (i < e && s[i] >= '0' && s[i] <= '9') d.whole += s[i++];
  if (i < e && s[i] == '.') {
    ++i;
    while (i < e && s[i] >= '0' && s[i] <= '9') d.fraction += s[i++];
  }
  if (i != e || (d.whole.empty() && d.fraction.empty())) return std::nullopt;
  return d;
}

// The decimal rounded to a whole number, halves to even; empty when it leaves the 32-bit range.
std::optional<std::int32_t> Expected(const Decimal& d) {
  std::string whole = d.whole;
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() > 10) return std::nullopt;
  std::uint64_t m = whole.empty() ? 0 : std::stoull(whole);
  const std::string& f = d.fraction;
  const bool aboveHalf =
      !f.empty() &&
      (f[0] > '5' || (f[0] == '5' && f.find_first_not_of('0', 1) != std::string::npos));
  const bool exactlyHalf =
      !f.empty() && f[0] == '5' && f.find_first_not_of('0', 1) == std::string::npos;
  if (aboveHalf || (exactlyHalf && m % 2 == 1)) ++m;
  const std::int64_t v = d.negative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

void Check(const QString& text) {
  const Outcome out = Parse(text);
  const std::optional<Decimal> plain = Plain(text);
  if (!plain) {
    // Other blanks than spaces may be allowed around a number; anything else may not.
    if (out.value && Plain(text.trimmed()) == std::nullopt)
      Wrong("a text that is not a number was read as one", text);
    return;
  }
  const std::optional<std::int32_t> expected = Expected(*plain);
  if (expected && out.value != expected) Wrong("a plain number was read wrongly", text);
  if (!expected && out.failure != failure::kOverflow)
    Wrong("a number outside the range was not an overflow", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keyfade::fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::vector<std::uint8_t> rest = in.Rest();
  switch (mode % 3) {
    case 0:
      Check(QString::fromUtf8(reinterpret_cast<const char*>(rest.data()),
                              static_cast<qsizetype>(rest.size())));
      break;
    case 1: {
      QString text(static_cast<qsizetype>(rest.size() / 2), Qt::Uninitialized);
      if (!text.isEmpty())
        std::memcpy(text.data(), rest.data(), static_cast<std::size_t>(text.size()) * 2);
      Check(text);
      break;
    }
    case 2: {  // every whole number reads back as itself, with or without a fraction of zeros
      std::int32_t n = 0;
      if (!rest.empty()) std::memcpy(&n, rest.data(), std::min<std::size_t>(rest.size(), sizeof n));
      if (Parse(QString::number(n)).value != n)
        Wrong("a whole number did not read back", QString::number(n));
      const QString withFraction = QString::number(n) + QStringLiteral(".000");
      if (Parse(withFraction).value != n) Wrong("a whole number did not read back", withFraction);
      break;
    }
  }
  return 0;
}
