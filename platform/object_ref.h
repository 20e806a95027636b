#pragma once
// A reference to an object on the bus, (so): the owner's unique bus name and the path.

#include <QString>

namespace keyfade {

struct ObjectRef {
  QString busName;
  QString path;
  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

}  // namespace keyfade
