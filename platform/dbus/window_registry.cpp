/*
 * Maps bus paths to windows: Register adds an entry and returns the reference for it, and Resolve
 * turns such a reference back into the window or throws.
 */
#include "platform/dbus/window_registry.h"

#include <QRegularExpression>

#include "platform/failure.h"

namespace keyfade {
namespace {

// The number has one to nine digits: 12 after the prefix is accepted, 1234567890 is not.
bool IsWindowPath(const QString& path) {
  static const QRegularExpression numbered(
      QStringLiteral("^%1[0-9]{1,9}$")
          .arg(QRegularExpression::escape(QLatin1String(kWindowPathPrefix))));
  return path == QLatin1String(kPanelPath) || numbered.match(path).hasMatch();
}

}  // namespace

ObjectRef WindowRegistry::Register(const QString& path, QObject* window) {
  if (!IsWindowPath(path) || window == nullptr) {
    throw Failure(failure::kNotAWindow,
                  QStringLiteral("%1 is not a path for a window of the filter").arg(path));
  }
  // Registering a path again replaces its earlier window.
  windows_.insert(path, QPointer<QObject>(window));
  return ObjectRef{ownName_, path};
}

QObject* WindowRegistry::Resolve(const ObjectRef& ref) const {
  if (ref.busName != ownName_) {
    throw Failure(
        failure::kNotAWindow,
        QStringLiteral(
            "the reference (%1, %2) names an object of another program, not a window of the filter")
            .arg(ref.busName, ref.path));
  }
  const auto found = windows_.constFind(ref.path);
  // A destroyed window leaves its entry behind with a null QPointer, so finding the path is not
  // enough.
  if (found == windows_.constEnd() || found->isNull()) {
    throw Failure(failure::kNotAWindow,
                  QStringLiteral("the reference (%1, %2) names no window of the filter")
                      .arg(ref.busName, ref.path));
  }
  return found->data();
}

}  // namespace keyfade
