#include "batch/option_values.h"

#include <QStringList>
#include <array>
#include <climits>

namespace keyfade::batch {
namespace {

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
  if (!ok || value < min || value > max) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<int> WholeNumberOf(const QString& text, int min, int max) {
  return NumberOf(text, 10, min, max);
}

std::optional<KeyColor> KeyColorOf(const QString& text) {
  if (text.startsWith(u'#')) {
    if (text.size() != 7 || !AllDigits(text.mid(1), 16)) return std::nullopt;
    return KeyColor{*NumberOf(text.mid(1, 2), 16, 0, 255), *NumberOf(text.mid(3, 2), 16, 0, 255),
                    *NumberOf(text.mid(5, 2), 16, 0, 255)};
  }
  const QStringList parts = text.split(u',');
  if (parts.size() != 3) return std::nullopt;
  std::array<int, 3> bytes{};
  for (int i = 0; i < 3; ++i) {
    const std::optional<int> byte = WholeNumberOf(parts[i].trimmed(), 0, 255);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  return KeyColor{bytes[0], bytes[1], bytes[2]};
}

std::optional<PixelPosition> PixelPositionOf(const QString& text) {
  const QStringList parts = text.split(u',');
  if (parts.size() != 2) return std::nullopt;
  const std::optional<int> x = WholeNumberOf(parts[0].trimmed(), 0, INT_MAX);
  const std::optional<int> y = WholeNumberOf(parts[1].trimmed(), 0, INT_MAX);
  if (!x || !y) return std::nullopt;
  return PixelPosition{*x, *y};
}

std::optional<KeyType> KeyTypeOf(const QString& text) {
  for (std::size_t i = 0; i < kKeyTypeTexts.size(); ++i) {
    const QString full =
        QString::fromUtf8(kKeyTypeTexts[i].data(), static_cast<qsizetype>(kKeyTypeTexts[i].size()));
    const QString name =
        QString::fromUtf8(kKeyTypeNames[i].data(), static_cast<qsizetype>(kKeyTypeNames[i].size()));
    if (text.compare(full, Qt::CaseInsensitive) == 0 ||
        text.compare(name, Qt::CaseInsensitive) == 0) {
      return static_cast<KeyType>(i);
    }
  }
  return std::nullopt;
}

}  // namespace keyfade::batch
