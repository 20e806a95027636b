#pragma once
// The one description of both interfaces, platform/pimbrel.xml, built into the program.

#include <QString>

namespace keyfade {

// The whole document.
QString InterfaceXml();
// The <interface name="..."> element of the document, or empty when it has none.
QString InterfaceElement(const QString& interfaceName);

}  // namespace keyfade
