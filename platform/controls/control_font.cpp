/*
 * Builds the controls' fonts through one helper, which gives a style hint so that Qt can choose a
 * fallback when the named family is missing.
 */
#include "platform/controls/control_font.h"

namespace keyfade {
namespace {

QFont SansSerif(double points) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  return font;
}

}  // namespace

QFont IntrinsicFont() { return SansSerif(8.25); }

QFont DefaultStoredFont() {
  return StoredFont(QString::fromLatin1(kStoredFontFace), kStoredFontPoints);
}

QFont StoredFont(const QString& face, double points, bool bold) {
  QFont font = face.compare(QLatin1String(kStoredFontFace), Qt::CaseInsensitive) == 0
                   ? SansSerif(points)
                   : QFont(face);
  // QFont(face) starts at the default size, so the size is set here for both branches.
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace keyfade
