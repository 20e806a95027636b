#include "platform/dbus/call_timeout.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>

namespace keyfade {
namespace {

constexpr int kDefaultTimeoutMs = 10'000;
// Large enough for any use, small enough that three times it still fits an int.
constexpr int kLargestTimeoutMs = 100'000'000;

}  // namespace

int BaseCallTimeoutMs() { return CallTimeoutFromText(qgetenv("PIMBREL_CALL_TIMEOUT_MS")); }

int CallTimeoutFromText(QByteArrayView text) {
  const QByteArray trimmed = text.trimmed().toByteArray();
  if (trimmed.isEmpty()) return kDefaultTimeoutMs;
  bool ok = false;
  const long long value = trimmed.toLongLong(&ok, 10);
  // Digits only: toLongLong would also take a sign.
  const bool digits =
      std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!ok || !digits || value < 1 || value > kLargestTimeoutMs) return kDefaultTimeoutMs;
  return static_cast<int>(value);
}

}  // namespace keyfade
