// The member names the filter calls the host by, against the interface's description.

#include "platform/host_members.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QXmlStreamReader>

#include "platform/bus_names.h"
#include "platform/dbus/interface_xml.h"

namespace keyfade {
namespace {

// Collects the name attribute of each method element in the given XML. A parse error fails the
// test but doesn't stop it, so the names read before the error still come back.
QSet<QString> MethodsOf(const QString& element) {
  QSet<QString> methods;
  QXmlStreamReader xml(element);
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"method") {
      methods.insert(xml.attributes().value(QStringLiteral("name")).toString());
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return methods;
}

TEST(HostMembers, AreExactlyTheMethodsOfTheHostInterface) {
  const QSet<QString> described = MethodsOf(InterfaceElement(QString::fromLatin1(kHostInterface)));
  // With no described methods the last loop would have nothing to check, so the test stops here.
  ASSERT_FALSE(described.isEmpty());
  QSet<QString> named;
  // This loop finds constants that are unknown or repeated; the next one finds described methods
  // without a constant.
  for (const QLatin1String member : host_member::kAll) {
    EXPECT_TRUE(described.contains(member)) << member.data() << " is not a method of the host";
    EXPECT_FALSE(named.contains(member)) << member.data() << " is named twice";
    named.insert(member);
  }
  for (const QString& method : described) {
    EXPECT_TRUE(named.contains(method)) << method.toStdString() << " has no constant";
  }
}

}  // namespace
}  // namespace keyfade
