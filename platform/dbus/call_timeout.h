#pragma once
// How long a call over the bus may take before it counts as failed.

#include <QByteArrayView>

namespace keyfade {

// The base timeout of every call, in milliseconds: 10,000, or the positive whole number in
// PIMBREL_CALL_TIMEOUT_MS when that is set (tests make it short). Both programs read it
// here. Read afresh at every call of this function.
int BaseCallTimeoutMs();

// The timeout that `text` gives: a decimal whole number from 1 to 100,000,000, with
// blanks around it allowed; anything else (empty, 0, negative, hexadecimal, too large)
// gives the default 10,000.
int CallTimeoutFromText(QByteArrayView text);

// Pim_SendFormObject waits this many times the base: the host shows the panel inside it.
inline constexpr int kSendFormObjectTimeoutFactor = 3;

}  // namespace keyfade
