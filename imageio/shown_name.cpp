/*
 * Builds the displayable copy of a name one UTF-16 unit at a time, escaping control characters and
 * passing the rest through unchanged.
 */
#include "imageio/shown_name.h"

namespace keyfade {

QString ShownFileName(const QString& name) {
  QString shown;
  shown.reserve(name.size());
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    switch (u) {
      case u'\n':
        shown += QLatin1String("\\n");
        continue;
      case u'\t':
        shown += QLatin1String("\\t");
        continue;
      case u'\r':
        shown += QLatin1String("\\r");
        continue;
      default:
        break;
    }
    // C0 controls, DEL and the C1 controls that some terminals also obey.
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) {
      // Values here stay below 0xa0, so two hex digits suffice: 7 becomes \x07, 0x1b becomes \x1b.
      shown += QStringLiteral("\\x%1").arg(static_cast<unsigned>(u), 2, 16, QLatin1Char('0'));
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace keyfade
