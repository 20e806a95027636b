/*
 * Teaches Qt to marshal the two structs. Each pair of operators writes and reads the fields in the
 * same order, and that order fixes the signatures (uuh) and (so) that calls and replies are
 * checked against.
 */
#include "platform/dbus/dbus_types.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace keyfade {

void RegisterDBusTypes() {
  qDBusRegisterMetaType<PlaneHandle>();
  qDBusRegisterMetaType<ObjectRef>();
}

QDBusArgument& operator<<(QDBusArgument& argument, const PlaneHandle& plane) {
  argument.beginStructure();
  argument << plane.columns << plane.rows << plane.fd;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PlaneHandle& plane) {
  argument.beginStructure();
  argument >> plane.columns >> plane.rows >> plane.fd;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectRef& ref) {
  argument.beginStructure();
  // An empty string is not a valid object path, so an empty one travels as "/" and reads back as
  // "/".
  argument << ref.busName << QDBusObjectPath(ref.path.isEmpty() ? QStringLiteral("/") : ref.path);
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectRef& ref) {
  QDBusObjectPath path;
  argument.beginStructure();
  argument >> ref.busName >> path;
  argument.endStructure();
  ref.path = path.path();
  return argument;
}

}  // namespace keyfade
