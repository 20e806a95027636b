#pragma once
// The faces the controls draw with. The intrinsic controls (check box, combo box, labels,
// ...) use the system's sans-serif face at 8.25 pt; the stored face "MS Sans Serif" of the
// styled controls is drawn as that same face.

#include <QFont>
#include <QString>

namespace keyfade {

// The font stored with the styled controls (buttons and sliders), as the panel sets it too.
inline constexpr char kStoredFontFace[] = "MS Sans Serif";
inline constexpr double kStoredFontPoints = 8.25;

QFont IntrinsicFont();
// kStoredFontFace at kStoredFontPoints, drawn as StoredFont draws it.
QFont DefaultStoredFont();
// A stored font: face, size in points, bold or not.
QFont StoredFont(const QString& face, double points, bool bold = false);

}  // namespace keyfade
