#include "imageio/byte_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace keyfade {

bool DescriptorSink::Write(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever made it: wait until the pipe has room.
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    // A regular file never takes nothing without saying why; should one, call it EIO.
    systemError_ = written < 0 ? errno : EIO;
    readerGone_ = systemError_ == EPIPE;
    error_ = QString::fromLocal8Bit(std::strerror(systemError_));
    return false;
  }
  return true;
}

}  // namespace keyfade
