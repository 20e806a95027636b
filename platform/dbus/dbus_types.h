#pragma once
// The structs that cross the bus: a plane (uuh) and an object reference (so).
// RegisterDBusTypes() must run before any call or registerObject.

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QMetaType>
#include <cstdint>

#include "platform/object_ref.h"

namespace keyfade {

// A plane on the bus: columns, rows and a sealed memfd of exactly columns * rows bytes.
struct PlaneHandle {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  QDBusUnixFileDescriptor fd;
};

void RegisterDBusTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const PlaneHandle& plane);
const QDBusArgument& operator>>(const QDBusArgument& argument, PlaneHandle& plane);
QDBusArgument& operator<<(QDBusArgument& argument, const ObjectRef& ref);
const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectRef& ref);

}  // namespace keyfade

Q_DECLARE_METATYPE(keyfade::PlaneHandle)
Q_DECLARE_METATYPE(keyfade::ObjectRef)
