#include "host/call_timeout.h"

#include <QtGlobal>

namespace keyfade {

int CallTimeoutMs() {
  constexpr int kDefaultMs = 10000;
  bool ok = false;
  const int value = qEnvironmentVariableIntValue("PIMBREL_CALL_TIMEOUT_MS", &ok);
  return ok && value > 0 ? value : kDefaultMs;
}

}  // namespace keyfade
