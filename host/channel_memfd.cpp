/*
 * Copies image channels into sealed memory files that can be passed to another process. Each goes
 * through the same order: create and size the memfd, map it, copy the channel in, unmap, then
 * seal. UniqueFd closes the descriptor if a step throws, but mappings have no owner and must be
 * released by hand.
 */
#include "host/channel_memfd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace keyfade {
namespace {

// Call it straight after the failing call, before anything else can change errno.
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
    // The descriptor held so far is closed first, or it would leak when overwritten.
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// The caller now owns the descriptor and must close it; the destructor no longer will.
int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// A new memfd of `size` bytes, mapped for writing (nullptr when empty).
UniqueFd SizedMemfd(std::size_t size, std::uint8_t*& map) {
  UniqueFd fd(memfd_create("pimbrel-plane", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) ThrowErrno("memfd_create");
  if (ftruncate(fd.get(), static_cast<off_t>(size)) != 0) ThrowErrno("cannot size a plane");
  map = nullptr;
  // mmap refuses a length of zero, so an empty plane keeps a null map.
  if (size != 0) {
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (mapped == MAP_FAILED) ThrowErrno("cannot map a plane");
    map = static_cast<std::uint8_t*>(mapped);
  }
  return fd;
}

// F_SEAL_WRITE is refused while a writable mapping exists: unmap first.
void Seal(const UniqueFd& fd, std::uint8_t* map, std::size_t size) {
  if (map != nullptr) munmap(map, size);
  if (fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ThrowErrno("cannot seal a plane");
  }
}

}  // namespace

UniqueFd ChannelMemfd(const HostImage& image, Channel channel) {
  const std::size_t size = image.pixelCount();
  std::uint8_t* map = nullptr;
  UniqueFd fd = SizedMemfd(size, map);
  if (map != nullptr) image.CopyChannelTo(channel, map);
  Seal(fd, map, size);
  return fd;
}

std::array<UniqueFd, 4> ChannelMemfds(const HostImage& image) {
  const std::size_t size = image.pixelCount();
  std::array<UniqueFd, 4> fds;
  std::uint8_t* maps[4] = {};
  try {
    // All four are mapped before any is filled, since the copy writes them in one pass.
    for (int i = 0; i < 4; ++i) fds[i] = SizedMemfd(size, maps[i]);
  } catch (...) {
    // If the third mapping fails, the first two are non-null and are unmapped here; the
    // descriptors close themselves.
    for (std::uint8_t* map : maps)
      if (map != nullptr) munmap(map, size);
    throw;
  }
  if (size != 0) image.CopyChannelsTo(maps);
  for (int i = 0; i < 4; ++i) Seal(fds[i], maps[i], size);
  return fds;
}

}  // namespace keyfade
