#pragma once
// The faces the controls draw with. The intrinsic controls (check box, combo box, labels,
// ...) use the system's sans-serif face at 8.25 pt; the stored face "MS Sans Serif" of the
// styled controls is drawn as that same face.

#include <QFont>
#include <QString>

namespace keyfade {

QFont IntrinsicFont();
// A stored font: face, size in points, bold or not.
QFont StoredFont(const QString& face, double points, bool bold = false);

}  // namespace keyfade
