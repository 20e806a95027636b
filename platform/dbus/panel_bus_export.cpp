/*
 * Receives method calls for the panel and runs them on PanelOperations. handleMessage leaves the
 * standard interfaces to Qt, refuses a wrong interface or sender and hands the rest to Dispatch.
 * Dispatch looks up the member, checks the signature and resolves a window argument through
 * windows_. What it throws becomes an error reply, so a failed operation answers its caller
 * instead of throwing into Qt. Calls arrive only after Export has registered the path.
 */
#include "platform/dbus/panel_bus_export.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QHash>
#include <exception>
#include <functional>
#include <new>

#include "platform/dbus/bus_failure.h"
#include "platform/dbus/dbus_types.h"
#include "platform/dbus/interface_xml.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

using Operation = std::function<void(PanelOperations&)>;

// Keyed by the exact, case-sensitive member name and built on first use. A new member without
// arguments needs an entry here; one that takes a window belongs in TakesWindow and at the end of
// Dispatch.
const QHash<QString, Operation>& OperationsWithoutArguments() {
  static const QHash<QString, Operation> table = {
      {QStringLiteral("Show"), [](PanelOperations& p) { p.Show(); }},
      {QStringLiteral("DoChange"), [](PanelOperations& p) { p.DoChange(); }},
      {QStringLiteral("doscale"), [](PanelOperations& p) { p.doscale(); }},
      {QStringLiteral("Check1_Click"), [](PanelOperations& p) { p.Check1_Click(); }},
      {QStringLiteral("HProp1_Change"), [](PanelOperations& p) { p.HProp1_Change(); }},
      {QStringLiteral("HProp2_Change"), [](PanelOperations& p) { p.HProp2_Change(); }},
      {QStringLiteral("HProp3_Change"), [](PanelOperations& p) { p.HProp3_Change(); }},
      {QStringLiteral("HProp4_Change"), [](PanelOperations& p) { p.HProp4_Change(); }},
      {QStringLiteral("Picture1_Paint"), [](PanelOperations& p) { p.Picture1_Paint(); }},
  };
  return table;
}

bool TakesWindow(const QString& member) {
  return member == QLatin1String("PrefsCallback") || member == QLatin1String("Draw_Pattern");
}

QDBusMessage Error(const QDBusMessage& call, const char* name, const QString& text) {
  return call.createErrorReply(QString::fromLatin1(name), text);
}

}  // namespace

// `operations` is held by reference and must outlive this object; `panel` must be alive when
// Export runs. The registry gets this connection's unique name, so references to other programs do
// not resolve.
PanelBusExport::PanelBusExport(const QDBusConnection& connection, QString hostName,
                               PanelOperations& operations, QObject* panel)
    : connection_(connection),
      hostName_(std::move(hostName)),
      operations_(operations),
      panel_(panel),
      windows_(connection.baseService()) {}

PanelBusExport::~PanelBusExport() {
  if (exported_) connection_.unregisterObject(QString::fromLatin1(kPanelPath));
}

ObjectRef PanelBusExport::Export() {
  // The window is registered before the path, so its reference resolves by the time a call can
  // arrive. A second Export returns the reference again without registering the path twice.
  const ObjectRef ref = windows_.Register(QString::fromLatin1(kPanelPath), panel_);
  if (!exported_ && !connection_.registerVirtualObject(QString::fromLatin1(kPanelPath), this,
                                                       QDBusConnection::SingleNode)) {
    throw Failure(
        failure::kBusUnavailable,
        QStringLiteral("cannot offer the panel on the bus at %1").arg(QLatin1String(kPanelPath)));
  }
  exported_ = true;
  return ref;
}

// The path can be ignored because SingleNode covers the panel's path alone, without children.
QString PanelBusExport::introspect(const QString& /*path*/) const {
  return InterfaceElement(QString::fromLatin1(kPanelInterface));
}

bool PanelBusExport::MayCall(const QDBusMessage& message) const {
  const QString sender = message.service();
  // A call that the filter makes to itself may be delivered without passing the bus, and
  // then carries no sender; the bus always fills in the sender of anything it delivers.
  return sender == hostName_ || sender == connection_.baseService() || sender.isEmpty();
}

bool PanelBusExport::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString interface = message.interface();
  const QString member = message.member();
  if (interface == QLatin1String("org.freedesktop.DBus.Introspectable") ||
      interface == QLatin1String("org.freedesktop.DBus.Peer")) {
    return false;  // answered by the bus library for anyone
  }
  // D-Bus lets a call leave out its interface, so a bare Introspect is left to Qt like the
  // qualified one above.
  if (interface.isEmpty() && member == QLatin1String("Introspect")) return false;

  QDBusMessage reply;
  // An empty interface counts as the panel's own. This test precedes the sender's, so a stranger
  // who names a wrong interface gets UnknownInterface, not AccessDenied.
  if (!interface.isEmpty() && interface != QLatin1String(kPanelInterface)) {
    reply = Error(message, "org.freedesktop.DBus.Error.UnknownInterface",
                  QStringLiteral("the panel has no interface %1").arg(interface));
  } else if (!MayCall(message)) {
    reply = Error(message, "org.freedesktop.DBus.Error.AccessDenied",
                  QStringLiteral("only the host that the filter attached to may call the panel"));
  } else {
    // The order of the handlers matters: Failure and std::bad_alloc both derive from
    // std::exception, and catching that first would turn their numbers into 1007.
    try {
      Dispatch(message);
      reply = message.createReply();
    } catch (const Failure& failure) {
      reply = ErrorReplyFor(message, failure);
    } catch (const std::bad_alloc&) {
      reply =
          ErrorReplyFor(message, Failure(failure::kOutOfMemory, QStringLiteral("out of memory")));
    } catch (const std::exception& error) {
      reply = ErrorReplyFor(message,
                            Failure(failure::kCallFailed, QString::fromLocal8Bit(error.what())));
    } catch (...) {
      reply = ErrorReplyFor(message, Failure(failure::kCallFailed,
                                             QStringLiteral("the panel's %1 failed").arg(member)));
    }
  }
  // A caller that asked for no reply hears nothing, even of a failure; returning true still tells
  // Qt that the message was handled.
  if (message.isReplyRequired()) connection.send(reply);
  return true;
}

void PanelBusExport::Dispatch(const QDBusMessage& message) {
  const QString member = message.member();
  const auto plain = OperationsWithoutArguments().constFind(member);
  const bool known = plain != OperationsWithoutArguments().constEnd() || TakesWindow(member);
  if (!known) {
    throw Failure(failure::kNoSuchMember, QStringLiteral("the panel has no member %1").arg(member));
  }
  // An empty signature means no arguments: Show sent with "s" is refused with 13. For window
  // members, "(so)" also guarantees the argument that is read below.
  const QString expected = TakesWindow(member) ? QStringLiteral("(so)") : QString();
  if (message.signature() != expected) {
    throw Failure(failure::kTypeMismatch,
                  QStringLiteral("%1 takes arguments of signature \"%2\", not \"%3\"")
                      .arg(member, expected, message.signature()));
  }
  // For a window member `plain` is the end iterator and must not be dereferenced; past the test
  // above, any other member has an entry.
  if (!TakesWindow(member)) {
    (*plain)(operations_);
    return;
  }
  const ObjectRef ref = qdbus_cast<ObjectRef>(message.arguments().constFirst());
  // Resolve throws rather than return null, so the operation does not start on a bad reference.
  QObject* window = windows_.Resolve(ref);
  // TakesWindow admits two names, so the else branch can only be Draw_Pattern. A third name there
  // would need its own branch here.
  if (member == QLatin1String("PrefsCallback")) {
    operations_.PrefsCallback(window);
  } else {
    operations_.Draw_Pattern(window);
  }
}

}  // namespace keyfade
