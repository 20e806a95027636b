#pragma once
// The values of the command line's options, read from their texts. Each reader gives no
// value for a text it does not accept; none of them throws.

#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "keying/alpha_combine.h"
#include "keying/key_distance.h"
#include "keying/key_type.h"
#include "keying/settings_catalogue.h"

namespace keyfade::batch {

// A whole number in min..max written in decimal digits only (no sign, no spaces).
std::optional<int> WholeNumberOf(const QString& text, int min, int max);

// "R,G,B" with each byte 0..255, or "#RRGGBB" in hexadecimal digits.
std::optional<KeyColor> KeyColorOf(const QString& text);

struct PixelPosition {
  int x = 0;  // image pixels, 0-based
  int y = 0;
};
// "X,Y" with both whole numbers from 0.
std::optional<PixelPosition> PixelPositionOf(const QString& text);

// The texts of the key types (kAllKeyTypeTexts), or the short forms, in any case.
std::optional<KeyType> KeyTypeOf(const QString& text);

// One of kCombineTexts, in any case.
std::optional<Combine> CombineOf(const QString& text);

// A size in bytes: digits with an optional K, M, G or T (powers of 1024), "B" or "iB" after.
std::optional<std::uint64_t> ByteSizeOf(const QString& text);

// The largest frame --raw takes, in bytes.
inline constexpr std::int64_t kMaxFrameBytes = std::int64_t{512} << 20;
// "B,W": two whole numbers 0..255 with B below W.
std::optional<std::pair<int, int>> LevelsOf(const QString& text);

// "WxH" (or "WXH") with both from 1, and a frame of at most kMaxFrameBytes.
std::optional<QSize> FrameSizeOf(const QString& text);

// The texts of a table of names (kKeyTypeTexts, kCombineTexts, ...).
template <std::size_t N>
QStringList TextsOf(const std::array<std::string_view, N>& names) {
  QStringList texts;
  for (const std::string_view name : names) {
    texts << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  }
  return texts;
}

}  // namespace keyfade::batch
