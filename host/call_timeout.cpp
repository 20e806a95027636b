#include "host/call_timeout.h"

#include "platform/dbus/call_timeout.h"

namespace keyfade {

// The filter's own reading, so that both programs agree on every value.
int CallTimeoutMs() { return BaseCallTimeoutMs(); }

}  // namespace keyfade
