#pragma once
// The bound on every call the host makes: 10,000 ms, or PIMBREL_CALL_TIMEOUT_MS when it
// holds a positive whole number (tests make it short).

namespace keyfade {

int CallTimeoutMs();

}  // namespace keyfade
