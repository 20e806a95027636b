/*
 * Fetches the host's four planes one after another with blocking session-bus calls and copies each
 * into bytes the caller owns.
 */
#include "tests/robustness/host_planes.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/bus_names.h"
#include "platform/dbus/dbus_types.h"
#include "platform/failure.h"
#include "platform/memfd_plane.h"

namespace keyfade::test {

HostPlanes ReadHostPlanes() {
  HostPlanes result;
  for (const char* member :
       {"Pim_GetRBuffer", "Pim_GetGBuffer", "Pim_GetBBuffer", "Pim_GetABuffer"}) {
    const QString name = QString::fromLatin1(kHostServiceName);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        name, QString::fromLatin1(kHostObjectPath), name, QString::fromLatin1(member));
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    QByteArray bytes;
    // An error, a timeout or another signature skips the cast and leaves bytes empty.
    if (answer.type() == QDBusMessage::ReplyMessage && answer.signature() == u"(uuh)") {
      const PlaneHandle plane = qdbus_cast<PlaneHandle>(answer.arguments().first());
      try {
        const MappedPlane mapped(plane.columns, plane.rows, plane.fd.fileDescriptor());
        // This constructor copies, so the bytes outlive the mapping.
        bytes = QByteArray(reinterpret_cast<const char*>(mapped.data()),
                           static_cast<qsizetype>(mapped.size()));
        // The last plane that maps sets the size; both stay 0 if none does.
        result.columns = plane.columns;
        result.rows = plane.rows;
      } catch (const Failure&) {
      }
    }
    // Appended even when empty, so alpha stays at index 3.
    result.planes << bytes;
  }
  return result;
}

}  // namespace keyfade::test
