#pragma once
// The image a host holds, as its four Get members hand it to anyone on the bus.

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace keyfade::test {

struct HostPlanes {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  QList<QByteArray> planes;  // red, green, blue, alpha; empty where a member failed
};

// Reads Pim_GetRBuffer ... Pim_GetABuffer from Pimbrel.Pimbrel_Class.
HostPlanes ReadHostPlanes();

}  // namespace keyfade::test
