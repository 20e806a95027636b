#include "platform/dbus/call_timeout.h"

#include <QByteArray>
#include <QtGlobal>

namespace keyfade {
namespace {

constexpr int kDefaultTimeoutMs = 10'000;
// Large enough for any use, small enough that three times it still fits an int.
constexpr int kLargestTimeoutMs = 100'000'000;

}  // namespace

int BaseCallTimeoutMs() {
  const QByteArray text = qgetenv("PIMBREL_CALL_TIMEOUT_MS").trimmed();
  if (text.isEmpty()) return kDefaultTimeoutMs;
  bool ok = false;
  const long long value = text.toLongLong(&ok);
  if (!ok || value < 1 || value > kLargestTimeoutMs) return kDefaultTimeoutMs;
  return static_cast<int>(value);
}

}  // namespace keyfade
