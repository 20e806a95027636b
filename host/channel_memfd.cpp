#include "host/channel_memfd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace keyfade {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw Failure(failure::kOutOfMemory,
                QStringLiteral("%1: %2").arg(QLatin1String(what),
                                             QString::fromLocal8Bit(std::strerror(errno))));
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

UniqueFd ChannelMemfd(const HostImage& image, Channel channel) {
  UniqueFd fd(memfd_create("pimbrel-plane", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) ThrowErrno("memfd_create");
  const std::size_t size = image.pixelCount();
  if (ftruncate(fd.get(), static_cast<off_t>(size)) != 0) ThrowErrno("cannot size a plane");
  if (size != 0) {
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (map == MAP_FAILED) ThrowErrno("cannot map a plane");
    image.CopyChannelTo(channel, static_cast<std::uint8_t*>(map));
    munmap(map, size);  // F_SEAL_WRITE is refused while a writable mapping exists
  }
  if (fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ThrowErrno("cannot seal a plane");
  }
  return fd;
}

}  // namespace keyfade
