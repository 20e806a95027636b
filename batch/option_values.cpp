/*
 * Turns option texts into values, giving none for a text that does not fit. Numbers all go through
 * NumberOf, which checks the characters, then overflow, then the range, and the composite forms
 * split their text and read each part through it. Names are matched without regard to case against
 * the catalogue's text tables, where the position found becomes the enum value, so those tables
 * must keep the order of their enums.
 */
#include "batch/option_values.h"

#include <QStringList>
#include <array>
#include <climits>
#include <cstdint>

namespace keyfade::batch {
namespace {

// toLongLong alone would also take a sign, surrounding blanks and, in base 16, a "0x" prefix. This
// check rules them out, and the empty text with them.
bool AllDigits(const QString& text, int base) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    const bool digit = c >= u'0' && c <= u'9';
    const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!digit && !(base == 16 && hex)) return false;
  }
  return true;
}

std::optional<int> NumberOf(const QString& text, int base, int min, int max) {
  if (!AllDigits(text, base)) return std::nullopt;
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, base);  // fails on overflow
  // Compared as 64 bits before narrowing: 4294967297 cast to int first would become 1 and pass.
  if (!ok || value < min || value > max) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<int> WholeNumberOf(const QString& text, int min, int max) {
  return NumberOf(text, 10, min, max);
}

std::optional<KeyColor> KeyColorOf(const QString& text) {
  if (text.startsWith(u'#')) {
    // With seven characters and six hex digits assured, each pair reads as 0 to 255, so the
    // dereferences below always find a value. "#00FF80" gives 0, 255, 128, and the short form
    // "#0F8" is refused.
    if (text.size() != 7 || !AllDigits(text.mid(1), 16)) return std::nullopt;
    return KeyColor{*NumberOf(text.mid(1, 2), 16, 0, 255), *NumberOf(text.mid(3, 2), 16, 0, 255),
                    *NumberOf(text.mid(5, 2), 16, 0, 255)};
  }
  const QStringList parts = text.split(u',');
  if (parts.size() != 3) return std::nullopt;
  std::array<int, 3> bytes{};
  for (int i = 0; i < 3; ++i) {
    const IntSetting& channel = EntryOf(Setting::Key).range;
    // Blanks around a part are allowed, as in "0, 255, 0", but an empty part is not.
    const std::optional<int> byte = WholeNumberOf(parts[i].trimmed(), channel.min, channel.max);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  return KeyColor{bytes[0], bytes[1], bytes[2]};
}

std::optional<PixelPosition> PixelPositionOf(const QString& text) {
  const QStringList parts = text.split(u',');
  if (parts.size() != 2) return std::nullopt;
  // The image's size is not known here, so a position taken by this reader may still lie outside
  // the image.
  const std::optional<int> x = WholeNumberOf(parts[0].trimmed(), 0, INT_MAX);
  const std::optional<int> y = WholeNumberOf(parts[1].trimmed(), 0, INT_MAX);
  if (!x || !y) return std::nullopt;
  return PixelPosition{*x, *y};
}

std::optional<KeyType> KeyTypeOf(const QString& text) {
  const QStringList full = TextsOf(kAllKeyTypeTexts);
  const QStringList short_ = TextsOf(kKeyTypeShortForms);
  // One index serves both lists, so the short forms must be as many as the full names and in the
  // same order.
  for (qsizetype i = 0; i < full.size(); ++i) {
    if (text.compare(full[i], Qt::CaseInsensitive) == 0 ||
        text.compare(short_[i], Qt::CaseInsensitive) == 0) {
      return static_cast<KeyType>(i);
    }
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> LevelsOf(const QString& text) {
  const QStringList parts = text.split(u',');
  if (parts.size() != 2) return std::nullopt;
  // Either may be any byte; black below white keeps each in its own range.
  const std::optional<int> black =
      WholeNumberOf(parts[0].trimmed(), kLevelsBlackSetting.min, kLevelsWhiteSetting.max);
  const std::optional<int> white =
      WholeNumberOf(parts[1].trimmed(), kLevelsBlackSetting.min, kLevelsWhiteSetting.max);
  // Equal levels are refused like reversed ones: "10,200" is taken, "128,128" is not.
  if (!black || !white || *black >= *white) return std::nullopt;
  return std::pair{*black, *white};
}

std::optional<Combine> CombineOf(const QString& text) {
  const QStringList names = TextsOf(kCombineTexts);
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (text.compare(names[i], Qt::CaseInsensitive) == 0) return static_cast<Combine>(i);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ByteSizeOf(const QString& given) {
  QString text = given.trimmed().toUpper();
  // "IB" has to be tried before "B", or "2GiB" would lose one letter and end as "2GI". Traced
  // through, it becomes "2GIB", then "2G", then 2 shifted by 30, which is 2147483648.
  if (text.endsWith(QLatin1String("IB"))) {
    text.chop(2);
  } else if (text.endsWith(u'B')) {
    text.chop(1);
  }
  int shift = 0;
  // A text of just "B" is empty by now, and back() must not be called on it; the number check
  // below then refuses it.
  if (!text.isEmpty()) {
    switch (text.back().unicode()) {
      case u'K':
        shift = 10;
        break;
      case u'M':
        shift = 20;
        break;
      case u'G':
        shift = 30;
        break;
      case u'T':
        shift = 40;
        break;
      default:
        break;
    }
  }
  if (shift != 0) text.chop(1);
  // The digits alone must fit an int, so 3000000000 is refused while 3G is taken.
  const std::optional<int> number = WholeNumberOf(text, 1, INT_MAX);
  // Terabytes beyond 2^24 would not fit 64 bits and would wrap round to a small size.
  if (!number || std::uint64_t(*number) > (UINT64_MAX >> shift)) return std::nullopt;
  return std::uint64_t(*number) << shift;
}

std::optional<QSize> FrameSizeOf(const QString& text) {
  // Lower case lets the X be typed either way. The parts are not trimmed, so "640 x 480" is
  // refused.
  const QStringList parts = text.toLower().split(u'x');
  if (parts.size() != 2) return std::nullopt;
  const std::optional<int> width = WholeNumberOf(parts[0], 1, INT_MAX);
  const std::optional<int> height = WholeNumberOf(parts[1], 1, INT_MAX);
  if (!width || !height || std::int64_t(*width) * *height * 4 > kMaxFrameBytes) {
    return std::nullopt;
  }
  return QSize(*width, *height);
}

}  // namespace keyfade::batch
