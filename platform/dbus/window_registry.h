#pragma once
// The filter's windows as the bus names them. A reference (so) names a window of the
// filter only if its bus name is the filter's own unique name and its path is one
// registered here: /Keyfade_Panel for the panel, /Keyfade_Window/<n> for other windows.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/bus_names.h"
#include "platform/object_ref.h"

namespace keyfade {

class WindowRegistry {
 public:
  // `ownName` is the filter's unique name on the bus.
  explicit WindowRegistry(QString ownName) : ownName_(std::move(ownName)) {}

  // Registers `window` at `path`, which must be /Keyfade_Panel or /Keyfade_Window/<n> with
  // n a whole number; throws Failure (1006) for any other path. The registry does not own
  // the window and forgets it when it is destroyed.
  ObjectRef Register(const QString& path, QObject* window);
  void Unregister(const QString& path) { windows_.remove(path); }

  // The window that `ref` names; throws Failure (1006) when it names none.
  QObject* Resolve(const ObjectRef& ref) const;

  const QString& ownName() const { return ownName_; }

 private:
  QString ownName_;
  QMap<QString, QPointer<QObject>> windows_;
};

}  // namespace keyfade
