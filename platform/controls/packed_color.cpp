/*
 * Converts between packed integers and QColor, and writes packed colours into widget palettes.
 */
#include "platform/controls/packed_color.h"

#include <QPalette>
#include <QWidget>

namespace keyfade {

QColor ColorOfPacked(int packed) {
  // Working unsigned keeps the shifts free of the sign: 197121, which is 1 + 256 * 2 + 65536 * 3,
  // gives red 1, green 2, blue 3.
  const auto bits = static_cast<unsigned>(packed);
  return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                static_cast<int>((bits >> 16) & 0xFFu));
}

int PackedOfColor(const QColor& color) {
  return color.red() + 256 * color.green() + 65536 * color.blue();
}

void SetPaletteColor(QWidget* widget, int role, int packed) {
  // Changes a copy of the current palette, so the other roles keep their colours.
  QPalette palette = widget->palette();
  palette.setColor(static_cast<QPalette::ColorRole>(role), ColorOfPacked(packed));
  widget->setPalette(palette);
}

}  // namespace keyfade
