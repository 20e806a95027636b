/*
 * Makes, maps, checks and copies planes held in memory files. The program's own planes get a new
 * file, sealed at its size and mapped writable. A descriptor that arrives goes through
 * MappedPlane's checks and is then either kept, when it is sealed against writing, or copied into
 * a new file. The storage class behind a plane records which of the two happened, and
 * IsReadOnlyPlane and KeptCopyOf go by it. An empty plane has a file but no mapping, since mmap
 * refuses a length of zero.
 */
#include "platform/memfd_plane.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/failure.h"

namespace keyfade {
namespace {

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

int CreateMemfd(std::size_t size) {
  // off_t is signed, so a larger size would not survive the cast for ftruncate below.
  if (size > static_cast<std::size_t>(std::numeric_limits<off_t>::max())) {
    throw Failure(failure::kOutOfMemory,
                  QStringLiteral("a plane of %1 bytes is too large").arg(size));
  }
  const int fd = memfd_create("keyfade-plane", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0)
    throw Failure(failure::kOutOfMemory, QStringLiteral("memfd_create: %1").arg(ErrnoText()));
  // Growing the empty file fills it with zeros, which is what makes a new plane zero-filled.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // Taken before close, which may overwrite errno.
    const QString why = ErrnoText();
    close(fd);
    throw Failure(failure::kOutOfMemory,
                  QStringLiteral("cannot size a plane of %1 bytes: %2").arg(size).arg(why));
  }
  return fd;
}

// Closes fd before throwing, so a caller must not close it again when this fails.
void Seal(int fd, int seals) {
  if (fcntl(fd, F_ADD_SEALS, seals) != 0) {
    const QString why = ErrnoText();
    close(fd);
    throw Failure(failure::kOutOfMemory, QStringLiteral("cannot seal a plane: %1").arg(why));
  }
}

}  // namespace

MemfdStorage::MemfdStorage(std::size_t size) : size_(size) {
  fd_ = CreateMemfd(size);
  // F_SEAL_SEAL rules out adding F_SEAL_WRITE later, so ReceivePlane, given this file, copies it
  // and does not keep it.
  Seal(fd_, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  if (size == 0) return;
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    const QString why = ErrnoText();
    // The destructor does not run for a constructor that throws, so the descriptor is closed here.
    close(fd_);
    throw Failure(failure::kOutOfMemory,
                  QStringLiteral("cannot map a plane of %1 bytes: %2").arg(size).arg(why));
  }
  map_ = static_cast<std::uint8_t*>(map);
}

MemfdStorage::~MemfdStorage() {
  if (map_ != nullptr) munmap(map_, size_);
  if (fd_ >= 0) close(fd_);
}

ChannelPlane NewMemfdPlane(std::uint32_t columns, std::uint32_t rows) {
  // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0.
  const std::size_t size = std::size_t{columns} * rows;
  return ChannelPlane(columns, rows, std::make_unique<MemfdStorage>(size));
}

// The descriptor still belongs to the plane's storage: use it only while the plane lives, and do
// not close it.
int MemfdOf(const ChannelPlane& plane) {
  if (const auto* own = dynamic_cast<const MemfdStorage*>(plane.storage())) return own->fd();
  if (const auto* kept = dynamic_cast<const SealedMemfdStorage*>(plane.storage())) {
    return kept->fd();
  }
  return -1;
}

MappedPlane::MappedPlane(std::uint32_t columns, std::uint32_t rows, int fd, MapReading reading)
    : size_(std::size_t{columns} * rows) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw Failure(failure::kBadPlane,
                  QStringLiteral("the plane's descriptor is not a memory file"));
  }
  const int seals = fcntl(fd, F_GET_SEALS);
  // Both seals must be present, not just one. Without the shrink seal the file could be cut short
  // under the mapping, and reading past its end raises SIGBUS.
  if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW)) {
    throw Failure(
        failure::kBadPlane,
        QStringLiteral("the plane's memory file is not sealed against shrinking and growing"));
  }
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) != size_) {
    throw Failure(failure::kBadPlane,
                  QStringLiteral("the plane claims %1 x %2 bytes but its memory file holds %3")
                      .arg(columns)
                      .arg(rows)
                      .arg(static_cast<qint64>(info.st_size)));
  }
  if (size_ == 0) return;
  const int populate = reading == MapReading::kAllAtOnce ? MAP_POPULATE : 0;
  void* map = mmap(nullptr, size_, PROT_READ, MAP_SHARED | populate, fd, 0);
  if (map == MAP_FAILED) {
    throw Failure(failure::kBadPlane, QStringLiteral("cannot map the plane: %1").arg(ErrnoText()));
  }
  map_ = static_cast<std::uint8_t*>(map);
}

MappedPlane::~MappedPlane() {
  if (map_ != nullptr) munmap(map_, size_);
}

SealedMemfdStorage::SealedMemfdStorage(std::uint32_t columns, std::uint32_t rows, int fd) {
  // A descriptor of its own lets the plane outlive the caller's, which the caller still has to
  // close.
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) {
    throw Failure(failure::kBadPlane,
                  QStringLiteral("cannot keep the plane's descriptor: %1").arg(ErrnoText()));
  }
  try {
    mapped_ = std::make_unique<MappedPlane>(columns, rows, fd_, MapReading::kOnFirstRead);
  } catch (...) {
    close(fd_);
    throw;
  }
}

SealedMemfdStorage::~SealedMemfdStorage() {
  mapped_.reset();
  close(fd_);
}

namespace {

// A descriptor whose seals cannot be read counts as not sealed; ReceivePlane then takes the
// copying route, where MappedPlane refuses it.
bool SealedAgainstWriting(int fd) {
  const int seals = fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & F_SEAL_WRITE) != 0;
}

ChannelPlane CopyIntoNewMemfd(std::uint32_t columns, std::uint32_t rows,
                              const std::uint8_t* bytes) {
  ChannelPlane plane = NewMemfdPlane(columns, rows);
  // Pointers of an empty plane may be null, which memcpy must not be given even for zero bytes.
  if (plane.size() != 0) std::memcpy(plane.data(), bytes, plane.size());
  return plane;
}

}  // namespace

// An empty plane takes the copying route whatever its seals, so it is still checked but never
// counts as read-only.
ChannelPlane ReceivePlane(std::uint32_t columns, std::uint32_t rows, int fd) {
  // The storage's own mapping does MappedPlane's checks, so the file is mapped only once.
  if (std::size_t{columns} * rows != 0 && SealedAgainstWriting(fd)) {
    return ChannelPlane(columns, rows, std::make_unique<SealedMemfdStorage>(columns, rows, fd));
  }
  const MappedPlane mapped(columns, rows, fd);
  return CopyIntoNewMemfd(columns, rows, mapped.data());
}

bool IsReadOnlyPlane(const ChannelPlane& plane) {
  return dynamic_cast<const SealedMemfdStorage*>(plane.storage()) != nullptr;
}

// Sharing opens a second descriptor and mapping on the same file, so either plane can be destroyed
// first.
ChannelPlane KeptCopyOf(const ChannelPlane& plane) {
  if (IsReadOnlyPlane(plane)) {
    return ChannelPlane(
        plane.columns(), plane.rows(),
        std::make_unique<SealedMemfdStorage>(plane.columns(), plane.rows(), MemfdOf(plane)));
  }
  return WritableCopyOf(plane);
}

ChannelPlane WritableCopyOf(const ChannelPlane& plane) {
  return CopyIntoNewMemfd(plane.columns(), plane.rows(), plane.data());
}

int SealedCopyOf(const ChannelPlane& plane) {
  const int fd = CreateMemfd(plane.size());
  if (plane.size() != 0) {
    void* map = mmap(nullptr, plane.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      const QString why = ErrnoText();
      close(fd);
      throw Failure(failure::kOutOfMemory, QStringLiteral("cannot map a plane: %1").arg(why));
    }
    std::memcpy(map, plane.data(), plane.size());
    // Must come before sealing: the kernel refuses F_SEAL_WRITE while a writable shared mapping of
    // the file exists.
    munmap(map, plane.size());
  }
  Seal(fd, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

}  // namespace keyfade
