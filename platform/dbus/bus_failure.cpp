/*
 * Converts between Failure and D-Bus error replies in both directions. ErrorReplyFor puts a
 * failure's text under kFailedErrorName, and FailureFromErrorReply parses the text of replies with
 * that name. Other errors get a number chosen by their name.
 */
#include "platform/dbus/bus_failure.h"

#include <QStringList>

namespace keyfade {
namespace {

// Names must match exactly, and an unlisted one gives kCallFailed. The NoReply and Disconnected
// replies that bounded calls make themselves become kCallTimedOut and kPeerGone here.
int NumberForErrorName(const QString& name) {
  static const QStringList noMember = {
      QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
  };
  static const QStringList timedOut = {
      QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
      QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
  };
  static const QStringList gone = {
      QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
      QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
      QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
  };
  if (noMember.contains(name)) return failure::kNoSuchMember;
  if (timedOut.contains(name)) return failure::kCallTimedOut;
  if (gone.contains(name)) return failure::kPeerGone;
  return failure::kCallFailed;
}

}  // namespace

Failure FailureFromErrorReply(const QDBusMessage& error, const QString& member) {
  const QString name = error.errorName();
  if (name == QLatin1String(kFailedErrorName)) {
    // kCallFailed is handed over as the fallback number.
    return Failure::fromText(error.errorMessage(), failure::kCallFailed);
  }
  const QString shownName = name.isEmpty() ? QStringLiteral("an unnamed error") : name;
  // Passing all three strings to one arg call keeps a "%1" inside the error message from being
  // replaced.
  return Failure(NumberForErrorName(name), QStringLiteral("the call %1 failed with %2: %3")
                                               .arg(member, shownName, error.errorMessage()));
}

QDBusMessage ErrorReplyFor(const QDBusMessage& call, const Failure& failure) {
  return call.createErrorReply(QString::fromLatin1(kFailedErrorName), failure.text());
}

}  // namespace keyfade
