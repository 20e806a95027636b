#pragma once
// Colours as the host and the look settings give them: red + 256 green + 65536 blue.
// Bits above the 24 colour bits are ignored when drawing.

#include <QColor>

class QWidget;

namespace keyfade {

QColor ColorOfPacked(int packed);
int PackedOfColor(const QColor& color);
// Sets one role of the widget's palette (for every colour group) to the packed colour.
void SetPaletteColor(QWidget* widget, int role, int packed);

}  // namespace keyfade
