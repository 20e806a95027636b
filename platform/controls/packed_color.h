#pragma once
// Colours as the host and the look settings give them: red + 256 green + 65536 blue.
// Bits above the 24 colour bits are ignored when drawing.

#include <QColor>

class QWidget;

namespace keyfade {

// The packed form of a colour, each channel 0..255.
constexpr int PackedColor(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

// The colours the controls and the panel are drawn in when the look does not say otherwise.
inline constexpr int kPackedWhite = PackedColor(255, 255, 255);
inline constexpr int kPackedLightGrey = PackedColor(224, 224, 224);  // shine
inline constexpr int kPackedSilver = PackedColor(192, 192, 192);     // button and picture fill
inline constexpr int kPackedSlate = PackedColor(143, 149, 158);      // the panel's backdrop
inline constexpr int kPackedGrey = PackedColor(128, 128, 128);
inline constexpr int kPackedDarkGrey = PackedColor(64, 64, 64);
inline constexpr int kPackedNearBlack = PackedColor(32, 32, 32);  // shadow

QColor ColorOfPacked(int packed);
int PackedOfColor(const QColor& color);
// Sets one role of the widget's palette (for every colour group) to the packed colour.
void SetPaletteColor(QWidget* widget, int role, int packed);

}  // namespace keyfade
