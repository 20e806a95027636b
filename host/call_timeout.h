#pragma once
// The bound on every call the host makes: 10,000 ms, or PIMBREL_CALL_TIMEOUT_MS read as
// the filter reads it (platform/dbus/call_timeout.h; tests make it short).

namespace keyfade {

int CallTimeoutMs();

}  // namespace keyfade
