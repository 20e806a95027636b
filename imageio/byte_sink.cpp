/*
 * Both sinks turn partial writes into complete ones, moving past the bytes taken until none are
 * left or the write fails.
 */
#include "imageio/byte_sink.h"

#include <poll.h>
#include <unistd.h>

#include <QIODevice>
#include <cerrno>
#include <cstring>

namespace keyfade {

bool DeviceSink::Write(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const qint64 written =
        device_.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(size));
    // Zero counts as failure too, since repeating a write that takes nothing might never end.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

QString DeviceSink::error() const { return device_.errorString(); }

bool DescriptorSink::Write(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    // A signal came before any byte was taken, so the same write is repeated.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever made it: wait until the pipe has room.
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    readerGone_ = written < 0 && errno == EPIPE;
    // A write that returns 0 sets no errno, so EIO stands in for it.
    error_ = QString::fromLocal8Bit(std::strerror(written < 0 ? errno : EIO));
    return false;
  }
  return true;
}

}  // namespace keyfade
