// HostNumberToInt32 over variants of every type, built from the input. Checks the result
// against the rules rather than against a second implementation: a whole number converts
// exactly when it fits, a double rounds to nearest with halves to even, and everything
// else is a type mismatch.

#include "platform/host_number.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtGlobal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "fuzz/fuzz_input.h"
#include "platform/failure.h"

namespace {

using keyfade::Failure;
namespace failure = keyfade::failure;

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// Aborting is what makes the fuzzer record the input as a crash.
[[noreturn]] void Wrong(const char* what) {
  std::fprintf(stderr, "host number conversion: %s\n", what);
  std::abort();
}

// The result, or the failure's number.
struct Outcome {
  // Empty exactly when a Failure was caught; failure stays 0 after a successful conversion.
  std::optional<std::int32_t> value;
  int failure = 0;
};

// Catches only Failure, so an exception of another type escapes and ends the run as a finding too.
Outcome Convert(const QVariant& v) {
  try {
    return {keyfade::HostNumberToInt32(v), 0};
  } catch (const Failure& f) {
    if (f.description().isEmpty()) Wrong("a failure without a description");
    return {std::nullopt, f.number()};
  }
}

// Taking long double lets one function serve signed and unsigned types. With a 64-bit mantissa, as
// on x86-64 Linux, it holds every 64-bit integer exactly.
void ExpectWhole(const QVariant& v, long double exact) {
  const Outcome out = Convert(v);
  const bool fits = exact >= kMin && exact <= kMax;
  // For example, an unsigned int of 2147483647 must convert to itself, while 2147483648 must be an
  // overflow.
  if (fits && (!out.value || *out.value != exact))
    Wrong("a whole number in range did not convert exactly");
  if (!fits && out.failure != failure::kOverflow)
    Wrong("a whole number out of range was not an overflow");
}

void ExpectRounded(const QVariant& v, double x) {
  const Outcome out = Convert(v);
  // The bounds differ because halves go to even: -2147483648.5 rounds to -2147483648, which fits,
  // but 2147483647.5 rounds to 2147483648, which does not. NaN and the infinities count as out of
  // range.
  const bool fits = std::isfinite(x) && x >= -2147483648.5 && x < 2147483647.5;
  if (!fits) {
    if (out.failure != failure::kOverflow) Wrong("a double out of range was not an overflow");
    return;
  }
  if (!out.value) Wrong("a double in range did not convert");
  const double diff = std::fabs(static_cast<double>(*out.value) - x);
  if (diff > 0.5) Wrong("a double was not rounded to nearest");
  // For 2.5 both 2 and 3 are 0.5 away, and only the even 2 passes.
  if (diff == 0.5 && (*out.value % 2) != 0) Wrong("a half did not round to even");
}

void ExpectMismatch(const QVariant& v) {
  if (Convert(v).failure != failure::kTypeMismatch)
    Wrong("a value that is not a number was not a type mismatch");
}

// Any bytes make a text, since fromUtf8 puts replacement characters in place of invalid sequences.
QString TextOf(const std::vector<std::uint8_t>& bytes) {
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size()));
}

// Copies the first sizeof(T) bytes of bits, which are the low ones on a little-endian machine:
// As<unsigned char>(0x1FF) is 255 there. T must be trivially copyable and no larger than 8 bytes.
// For double, this also reaches NaN, infinities and subnormals.
template <typename T>
T As(std::uint64_t bits) {
  T v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

// Qt warns on stderr about core types it cannot construct; that is not a finding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Runs once, before the first input, and the handler stays in place for the whole process.
  qInstallMessageHandler(Quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keyfade::fuzz::FuzzInput in(data, size);
  // Kind and bits are read in every case, so the first nine bytes have a fixed layout and Rest()
  // starts at the tenth. An empty input is kind 0 with bits 0.
  const std::uint8_t kind = in.Byte();
  const std::uint64_t bits = in.U64();
  // The modulus must match the number of cases: one added as 24 would never be reached until it is
  // raised.
  switch (kind % 24) {
    case 0:
      ExpectWhole(QVariant::fromValue(As<char>(bits)), As<char>(bits));
      break;
    case 1:
      ExpectWhole(QVariant::fromValue(As<signed char>(bits)), As<signed char>(bits));
      break;
    case 2:
      ExpectWhole(QVariant::fromValue(As<unsigned char>(bits)), As<unsigned char>(bits));
      break;
    case 3:
      ExpectWhole(QVariant::fromValue(As<short>(bits)), As<short>(bits));
      break;
    case 4:
      ExpectWhole(QVariant::fromValue(As<unsigned short>(bits)), As<unsigned short>(bits));
      break;
    case 5:
      ExpectWhole(QVariant::fromValue(As<int>(bits)), As<int>(bits));
      break;
    case 6:
      ExpectWhole(QVariant::fromValue(As<unsigned int>(bits)), As<unsigned int>(bits));
      break;
    case 7:
      // long has 64 bits on 64-bit Linux, so this case can overflow there just as qlonglong can.
      ExpectWhole(QVariant::fromValue(As<long>(bits)), As<long>(bits));
      break;
    case 8:
      ExpectWhole(QVariant::fromValue(As<unsigned long>(bits)), As<unsigned long>(bits));
      break;
    case 9:
      ExpectWhole(QVariant::fromValue(As<qlonglong>(bits)), As<qlonglong>(bits));
      break;
    case 10:
      ExpectWhole(QVariant::fromValue(As<qulonglong>(bits)), As<qulonglong>(bits));
      break;
    case 11:
      ExpectRounded(QVariant::fromValue(As<double>(bits)), As<double>(bits));
      break;
    case 12:
      // Widening a float to double is exact, so the same bounds and rounding checks apply.
      ExpectRounded(QVariant::fromValue(As<float>(bits)), As<float>(bits));
      break;
    case 13:
      // Built from the lowest bit rather than with As<bool>, because a bool holding any byte but 0
      // or 1 is undefined behaviour.
      ExpectMismatch(QVariant::fromValue((bits & 1) != 0));
      break;
    case 14:
      ExpectMismatch(QVariant(TextOf(in.Rest())));
      break;  // "42" is text, not a number
    case 15: {
      const std::vector<std::uint8_t> rest = in.Rest();
      ExpectMismatch(QVariant(QByteArray(reinterpret_cast<const char*>(rest.data()),
                                         static_cast<qsizetype>(rest.size()))));
      break;
    }
    case 16:
      ExpectMismatch(QVariant(QChar(static_cast<char16_t>(bits))));
      break;
    case 17:
      // A list of one number must be refused, not unwrapped to that number.
      ExpectMismatch(QVariant(QVariantList{QVariant::fromValue(As<int>(bits))}));
      break;
    case 18:
      ExpectMismatch(
          QVariant(QVariantMap{{TextOf(in.Rest()), QVariant::fromValue(As<int>(bits))}}));
      break;
    case 19:
      // An invalid variant, with no type at all; the next case is a valid one that holds a null
      // pointer.
      ExpectMismatch(QVariant());
      break;
    case 20:
      ExpectMismatch(QVariant::fromValue(nullptr));
      break;
    case 21:
      // char16_t and char32_t are types of their own in C++, distinct from unsigned short and
      // unsigned int, so they must be refused although they are integral.
      ExpectMismatch(QVariant::fromValue(As<char16_t>(bits)));
      break;
    case 22:
      ExpectMismatch(QVariant::fromValue(As<char32_t>(bits)));
      break;
    case 23: {
      // A variant of any of Qt's core types, named by the input: every type that is not one
      // of the whole-number or floating-point kinds must be refused.
      const int id = static_cast<int>(bits % (QMetaType::LastCoreType + 1));
      const QMetaType type(id);
      if (!type.isValid()) break;
      // Built from the type alone, so a number holds its default of zero; that is why the checks
      // below expect 0.
      const QVariant v(type);
      switch (id) {
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
          ExpectWhole(v, 0);
          break;
        case QMetaType::Float:
        case QMetaType::Double:
          ExpectRounded(v, 0.0);
          break;
        default:
          ExpectMismatch(v);
      }
      break;
    }
  }
  return 0;
}
