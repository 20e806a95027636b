/*
 * Turns byte arrays into sealable memfds and reads such descriptors back whole.
 */
#include "tests/host/test_memfd.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyfade::test {

int MemfdWith(const QByteArray& bytes, int seals) {
  const int fd = memfd_create("test-plane", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // Seals come after the write: F_SEAL_GROW would keep the still empty file from growing.
  if (write(fd, bytes.constData(), bytes.size()) != bytes.size() ||
      (seals != 0 && fcntl(fd, F_ADD_SEALS, seals) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

QByteArray ReadFd(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {};
  QByteArray bytes(info.st_size, Qt::Uninitialized);
  // Reads from offset 0, since MemfdWith leaves the file offset at the end.
  if (pread(fd, bytes.data(), bytes.size(), 0) != bytes.size()) return {};
  return bytes;
}

}  // namespace keyfade::test
