/*
 * Builds the image planes the host sends, and the digests that identify planes in its log.
 * PatternPlane makes the bytes; PlaneReply puts them in a memfd or a faulty substitute and wraps
 * the descriptor with its dimensions. An honest plane passes through SizedMemfd, Sealed and Handle
 * in that order, because a sealed file can no longer be resized.
 */
#include "tests/robustness/bad_planes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>

#include "platform/dbus/dbus_types.h"

namespace keyfade::test {
namespace {

// An 8192 by 8192 plane is exactly this size and is still filled.
constexpr std::uint64_t kLargestFilled = 64u << 20;  // bytes; larger planes are left sparse

// The file gets the full size first and then as many bytes as fit; whatever bytes does not cover
// reads as zero. Returns -1 only when no memfd could be made.
int SizedMemfd(std::uint64_t size, const QByteArray& bytes, bool allowSealing = true) {
  const int fd =
      memfd_create("bad-host-plane", MFD_CLOEXEC | (allowSealing ? MFD_ALLOW_SEALING : 0));
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (ftruncate(fd, 0) != 0) return fd;  // too large even sparse: an empty file claims it
  }
  const qsizetype n = std::min<qsizetype>(bytes.size(), static_cast<qsizetype>(size));
  if (n > 0 && pwrite(fd, bytes.constData(), static_cast<std::size_t>(n), 0) != n) return fd;
  return fd;
}

int Sealed(int fd, int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) {
  if (fd >= 0) fcntl(fd, F_ADD_SEALS, seals);
  return fd;
}

// The handle takes ownership of fd, so callers must not close it. With a negative fd the
// dimensions go out without a descriptor.
QVariant Handle(std::uint32_t columns, std::uint32_t rows, int fd) {
  PlaneHandle plane;
  plane.columns = columns;
  plane.rows = rows;
  if (fd >= 0) plane.fd.giveFileDescriptor(fd);
  return QVariant::fromValue(plane);
}

}  // namespace

QByteArray PatternPlane(char channel, std::uint32_t columns, std::uint32_t rows) {
  // Widened before multiplying: in 32 bits, 65536 by 65536 would wrap to 0 and pass the size
  // check.
  const std::uint64_t size = std::uint64_t{columns} * rows;
  if (size > kLargestFilled) return {};
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  for (std::uint32_t y = 0; y < rows; ++y) {
    for (std::uint32_t x = 0; x < columns; ++x) {
      unsigned v = 0;
      switch (channel) {
        case 'R':
          v = x * 7 + y * 3;
          break;
        case 'G':
          v = x + y * 11 + 40;
          break;
        case 'B':
          v = x * x + y + 90;
          break;
        default:
          v = 255 - x - y;
          break;
      }
      // Rows lie one after another without padding. At x=2, y=1 the channels R, G, B and A hold
      // 17, 53, 95 and 252; larger sums keep their low eight bits, so 280 becomes 24.
      bytes[static_cast<qsizetype>(std::uint64_t{y} * columns + x)] = static_cast<char>(v & 0xff);
    }
  }
  return bytes;
}

QVariant PlaneReply(std::uint32_t columns, std::uint32_t rows, const QByteArray& bytes,
                    const QString& fault) {
  const std::uint64_t size = std::uint64_t{columns} * rows;
  if (fault.isEmpty()) return Handle(columns, rows, Sealed(SizedMemfd(size, bytes)));
  if (fault == u"short") {
    // An empty plane cannot be one byte short: it claims a column more instead.
    if (size == 0) return Handle(columns + 1, std::max(rows, 1u), Sealed(SizedMemfd(0, bytes)));
    // A 3 by 2 plane is sent as a 5-byte file that still claims 3 by 2.
    return Handle(columns, rows, Sealed(SizedMemfd(size - 1, bytes)));
  }
  if (fault == u"long") return Handle(columns, rows, Sealed(SizedMemfd(size + 1, bytes)));
  // A memfd made without MFD_ALLOW_SEALING refuses seals for good, so the receiver cannot add them
  // either.
  if (fault == u"unsealed") return Handle(columns, rows, SizedMemfd(size, bytes, false));
  if (fault == u"shrink-only")
    return Handle(columns, rows, Sealed(SizedMemfd(size, bytes), F_SEAL_SHRINK));
  if (fault == u"wrong-columns") {
    // The file grows with the claim, 4 by 2 and 8 bytes for a 3 by 2 plane, so only a comparison
    // with the expected dimensions reveals the fault.
    const std::uint64_t bigger = std::uint64_t{columns + 1} * rows;
    return Handle(columns + 1, rows, Sealed(SizedMemfd(bigger, bytes)));
  }
  if (fault == u"wrong-rows") {
    const std::uint64_t bigger = std::uint64_t{columns} * (rows + 1);
    return Handle(columns, rows + 1, Sealed(SizedMemfd(bigger, bytes)));
  }
  // Nobody reads yet, so the write is capped at 4096 bytes, which an empty pipe takes without
  // blocking. Closing the write end lets a reader reach end of file.
  if (fault == u"pipe") {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return {};
    (void)!write(p[1], bytes.constData(),
                 std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), 4096));
    close(p[1]);
    return Handle(columns, rows, p[0]);
  }
  if (fault == u"file") {
    // O_TMPFILE creates a file without a name, which disappears with its last descriptor.
    const int fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0)
      (void)!pwrite(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0);
    return Handle(columns, rows, fd);
  }
  if (fault == u"dev-null") return Handle(columns, rows, open("/dev/null", O_RDWR | O_CLOEXEC));
  if (fault == u"no-fd") {
    // The structure is streamed by hand because a PlaneHandle also carries a descriptor.
    QDBusArgument argument;
    argument.beginStructure();
    argument << columns << rows;
    argument.endStructure();
    return QVariant::fromValue(argument);
  }
  if (fault == u"string") return QVariant(QStringLiteral("not a plane"));
  return {};  // "empty": no argument at all
}

QString Digest(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return QString::number(h, 16);
}

QString Digest(const QByteArray& bytes) {
  // The cast to unsigned bytes matters: a signed char above 127 would sign-extend in the 64-bit
  // XOR and change the digest.
  return Digest(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size()));
}

}  // namespace keyfade::test
