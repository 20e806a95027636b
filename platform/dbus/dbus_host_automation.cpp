/*
 * Turns each operation on the host into one method call on the bus and checks the reply before a
 * value is taken from it. Attach tests the connection, resolves the host's unique name and only
 * then builds the object. The operations go through Call, which throws on an error reply or an
 * unexpected signature; that is why they read the first argument of a reply without testing that
 * there is one. Failures found later, in the value itself, get the member's name from InMember.
 */
#include "platform/dbus/dbus_host_automation.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include "platform/dbus/bounded_call.h"
#include "platform/dbus/bus_failure.h"
#include "platform/dbus/call_timeout.h"
#include "platform/dbus/dbus_types.h"
#include "platform/failure.h"
#include "platform/host_members.h"
#include "platform/host_number.h"
#include "platform/memfd_plane.h"

namespace keyfade {
namespace {

// A failure raised while a member's answer is taken apart names the member.
Failure InMember(const QString& member, const Failure& failure) {
  // The number stays and the description gains a prefix: 9 with "a plane of ..." raised for
  // Pim_GetRBuffer becomes 9 with "Pim_GetRBuffer: a plane of ...".
  return Failure(failure.number(), QStringLiteral("%1: %2").arg(member, failure.description()));
}

// Asks the bus itself who owns the host's well-known name and returns the owner's unique name. It
// runs before a DBusHostAutomation exists, so it uses CallWithin rather than calls_.
QString ResolveHostOwner(const QDBusConnection& connection, int timeoutMs) {
  QDBusMessage ask = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
  ask << QString::fromLatin1(kHostServiceName);
  const QDBusMessage reply = CallWithin(connection, ask, timeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    // Singled out because FailureFromErrorReply would turn this error into 1003, peer gone, while
    // at attach it means that no host is running, 429.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
      throw Failure(failure::kNoHost,
                    QStringLiteral("no host is running: nobody owns %1 on the session bus")
                        .arg(QLatin1String(kHostServiceName)));
    }
    throw FailureFromErrorReply(reply, QStringLiteral("GetNameOwner"));
  }
  // The signature "s" promises exactly one string, so constFirst below has an argument to return.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("s")) {
    throw Failure(failure::kCallFailed,
                  QStringLiteral("the bus answered GetNameOwner with no name"));
  }
  const QString owner = reply.arguments().constFirst().toString();
  // Unique names begin with a colon. A well-known name accepted here would let later calls follow
  // it to a new owner.
  if (!owner.startsWith(QLatin1Char(':'))) {
    throw Failure(
        failure::kCallFailed,
        QStringLiteral("the bus named \"%1\" as the host, which is not a unique name").arg(owner));
  }
  return owner;
}

}  // namespace

std::unique_ptr<DBusHostAutomation> DBusHostAutomation::Attach() {
  return Attach(QDBusConnection::sessionBus());
}

std::unique_ptr<DBusHostAutomation> DBusHostAutomation::Attach(const QDBusConnection& connection) {
  if (!connection.isConnected()) {
    throw Failure(failure::kBusUnavailable, QStringLiteral("cannot connect to the session bus: %1")
                                                .arg(connection.lastError().message()));
  }
  // The capabilities are negotiated while connecting, so this test has to follow the one above.
  // Refusing here reports the lack at attach instead of at the first plane.
  if (!connection.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing)) {
    throw Failure(failure::kBusUnavailable,
                  QStringLiteral(
                      "the session bus cannot pass file descriptors, which the image planes need"));
  }
  // Read once and kept in timeoutMs_: a later change of the environment variable does not reach
  // this object.
  const int timeoutMs = BaseCallTimeoutMs();
  QString owner = ResolveHostOwner(connection, timeoutMs);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<DBusHostAutomation>(
      new DBusHostAutomation(connection, std::move(owner), timeoutMs));
}

DBusHostAutomation::DBusHostAutomation(QDBusConnection connection, QString hostName, int timeoutMs)
    : connection_(std::move(connection)), hostName_(std::move(hostName)), timeoutMs_(timeoutMs) {}

QDBusMessage DBusHostAutomation::Call(const QString& member, const QVariantList& arguments,
                                      const QString& replySignature, int timeoutMs) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      hostName_, QString::fromLatin1(kHostObjectPath), QString::fromLatin1(kHostInterface), member);
  message.setArguments(arguments);
  const QDBusMessage reply = calls_.Call(connection_, message, timeoutMs);
  // Errors are handled first because FailureFromErrorReply can keep the peer's own number, which
  // the next test would flatten to 1007.
  if (reply.type() == QDBusMessage::ErrorMessage) throw FailureFromErrorReply(reply, member);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    throw Failure(failure::kCallFailed, QStringLiteral("the call %1 got no answer").arg(member));
  }
  // The match is exact, and an empty replySignature demands an answer without a value. A bare "i"
  // where "v" is expected is refused with 13, even though it holds a number.
  if (reply.signature() != replySignature) {
    throw Failure(
        failure::kTypeMismatch,
        QStringLiteral("%1 answered with a value of signature \"%2\" where \"%3\" was expected")
            .arg(member, reply.signature(), replySignature));
  }
  return reply;
}

std::int32_t DBusHostAutomation::ReadNumber(const QString& member) {
  const QDBusMessage reply = Call(member, {}, QStringLiteral("v"), timeoutMs_);
  // The cast takes the QDBusVariant out of the reply and variant() takes the number out of that,
  // so HostNumberToInt32 sees the type the host really sent.
  const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
  try {
    return HostNumberToInt32(value);
  } catch (const Failure& failure) {
    throw InMember(member, failure);
  }
}

QString DBusHostAutomation::ReadText(const QString& member) {
  const QDBusMessage reply = Call(member, {}, QStringLiteral("s"), timeoutMs_);
  return reply.arguments().constFirst().toString();
}

ChannelPlane DBusHostAutomation::FetchPlane(const QString& member, std::uint32_t columns,
                                            std::uint32_t rows) {
  const QDBusMessage reply = Call(member, {}, QStringLiteral("(uuh)"), timeoutMs_);
  const PlaneHandle handle = qdbus_cast<PlaneHandle>(reply.arguments().constFirst());
  // Both sides are compared, not the product: where 640 x 480 is expected, a handle of 480 x 640
  // is refused although its byte count is the same.
  if (handle.columns != columns || handle.rows != rows) {
    throw InMember(member,
                   Failure(failure::kSubscriptOutOfRange,
                           QStringLiteral("a plane of %1 x %2 bytes where %3 x %4 are expected")
                               .arg(handle.columns)
                               .arg(handle.rows)
                               .arg(columns)
                               .arg(rows)));
  }
  try {
    // fileDescriptor() only lends the descriptor. It still belongs to the handle, so its number
    // must not be kept past this function.
    return ReceivePlane(handle.columns, handle.rows, handle.fd.fileDescriptor());
  } catch (const Failure& failure) {
    throw InMember(member, failure);
  }
}

void DBusHostAutomation::SendPlane(const QString& member, const ChannelPlane& plane) {
  PlaneHandle handle;
  handle.columns = plane.columns();
  handle.rows = plane.rows();
  // A plane in a memfd of our own (the alpha plane, rewritten in place by every pass) goes
  // as it is: the host has copied it by the time the call returns. Anything else goes as a
  // sealed copy.
  const int own = MemfdOf(plane);
  // The branches differ in ownership. The QDBusUnixFileDescriptor constructor duplicates `own`, so
  // the plane keeps its descriptor; giveFileDescriptor takes over the copy's descriptor, which
  // would leak if it were duplicated instead.
  if (own >= 0) {
    handle.fd = QDBusUnixFileDescriptor(own);
  } else {
    handle.fd.giveFileDescriptor(SealedCopyOf(plane));
  }
  Call(member, {QVariant::fromValue(handle)}, QString(), timeoutMs_);
}

void DBusHostAutomation::Invoke(const QString& member) { Call(member, {}, QString(), timeoutMs_); }

ObjectRef DBusHostAutomation::SendFormObject(const ObjectRef& panel, std::int16_t mode) {
  // The cast to qint16 puts the mode on the wire as "n"; an int would go out as "i" and change the
  // signature the host sees. With the default base of 10,000 ms this call may wait 30,000 ms.
  const QDBusMessage reply =
      Call(host_member::kSendFormObject,
           {QVariant::fromValue(panel), QVariant::fromValue(static_cast<qint16>(mode))},
           QStringLiteral("(so)"), timeoutMs_ * kSendFormObjectTimeoutFactor);
  return qdbus_cast<ObjectRef>(reply.arguments().constFirst());
}

}  // namespace keyfade
