/*
 * Serves the built-in interface description, whole or cut down to one element by plain text
 * search.
 */
#include "platform/dbus/interface_xml.h"

#include "interface_xml_text.h"  // generated from platform/pimbrel.xml at configure time

namespace keyfade {

QString InterfaceXml() { return QString::fromUtf8(kInterfaceXmlText); }

QString InterfaceElement(const QString& interfaceName) {
  const QString xml = InterfaceXml();
  // The tag must match to the letter: one with a further attribute or other spacing is not found,
  // and the result is empty.
  const QString opening = QStringLiteral("<interface name=\"%1\">").arg(interfaceName);
  const qsizetype start = xml.indexOf(opening);
  if (start < 0) return {};
  const QString closing = QStringLiteral("</interface>");
  const qsizetype end = xml.indexOf(closing, start);
  if (end < 0) return {};
  return xml.mid(start, end + closing.size() - start) + QLatin1Char('\n');
}

}  // namespace keyfade
