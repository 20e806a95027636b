#pragma once
// Memfds for tests: a plane's bytes with chosen seals and size.

#include <fcntl.h>

#include <QByteArray>

namespace keyfade::test {

inline constexpr int kPlaneSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// A memfd holding `bytes`, sealed with `seals` (0 for none). The caller owns the fd.
int MemfdWith(const QByteArray& bytes, int seals = kPlaneSeals);

// The bytes of a received plane fd (checks nothing).
QByteArray ReadFd(int fd);

}  // namespace keyfade::test
