#pragma once
// The failure that an error reply from the bus stands for. The bus's own errors keep their
// names in the description; a peer's Pimbrel.Error.Failed "<number>: <description>" keeps
// its number and description.

#include <QDBusMessage>
#include <QString>

#include "platform/bus_names.h"
#include "platform/failure.h"

namespace keyfade {

// `error` is an error reply to a call of `member`:
//   UnknownMethod, UnknownObject, UnknownInterface  -> 438 (no such member)
//   NoReply, Timeout                                -> 1002 (timed out)
//   ServiceUnknown, NameHasNoOwner, Disconnected    -> 1003 (peer gone)
//   Pimbrel.Error.Failed                            -> the number and description it carries
//   anything else                                   -> 1007
Failure FailureFromErrorReply(const QDBusMessage& error, const QString& member);

// The error reply that carries `failure` back to the caller of `call`.
QDBusMessage ErrorReplyFor(const QDBusMessage& call, const Failure& failure);

}  // namespace keyfade
