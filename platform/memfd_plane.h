#pragma once
// Planes in sealed memory files, the way planes cross the bus: (columns, rows, fd) with a
// memfd of exactly columns * rows bytes, sealed at least against shrinking and growing so
// that its size cannot change under a mapping.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "keying/channel_plane.h"

namespace keyfade {

// Storage of a plane in a memfd of the program's own, mapped read-write. The fd is sealed
// against shrinking, growing and further seals, so it can be sent as it is.
class MemfdStorage final : public PlaneStorage {
 public:
  // Throws Failure (out of memory) when the file cannot be made or mapped.
  explicit MemfdStorage(std::size_t size);
  ~MemfdStorage() override;
  MemfdStorage(const MemfdStorage&) = delete;
  MemfdStorage& operator=(const MemfdStorage&) = delete;

  std::uint8_t* bytes() override { return map_; }
  int fd() const { return fd_; }
  std::size_t size() const { return size_; }

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  std::uint8_t* map_ = nullptr;
};

// A zero-filled plane in a new memfd.
ChannelPlane NewMemfdPlane(std::uint32_t columns, std::uint32_t rows);

// The memfd behind a plane, or -1 when its storage is neither a MemfdStorage nor a
// SealedMemfdStorage.
int MemfdOf(const ChannelPlane& plane);

// Whether a mapping reads its whole file in at once (to be copied straight away) or page
// by page as its bytes are first read (to be kept, when much of it may never be read).
enum class MapReading { kAllAtOnce, kOnFirstRead };

// A received descriptor, checked and mapped read-only for as long as this object lives.
// Checks before mapping: a regular file of exactly columns * rows bytes carrying the seals
// F_SEAL_SHRINK and F_SEAL_GROW. Throws Failure (bad plane) otherwise. Does not take
// ownership of the fd.
class MappedPlane {
 public:
  MappedPlane(std::uint32_t columns, std::uint32_t rows, int fd,
              MapReading reading = MapReading::kAllAtOnce);
  ~MappedPlane();
  MappedPlane(const MappedPlane&) = delete;
  MappedPlane& operator=(const MappedPlane&) = delete;

  const std::uint8_t* data() const { return map_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
  std::uint8_t* map_ = nullptr;
};

// Storage of a received plane whose memfd is also sealed against writing (F_SEAL_WRITE):
// the kernel then keeps anyone, the sender included, from ever changing its bytes, so the
// plane is mapped read-only and kept as it is, which is as good as a copy and costs no new
// memory. Holds a descriptor of its own onto the file, mapped page by page as it is read,
// so keeping a plane costs no time for the pages nothing reads. Nothing may write through
// bytes().
class SealedMemfdStorage final : public PlaneStorage {
 public:
  // `fd` must pass MappedPlane's checks and carry F_SEAL_WRITE; it is duplicated, not taken.
  SealedMemfdStorage(std::uint32_t columns, std::uint32_t rows, int fd);
  ~SealedMemfdStorage() override;
  SealedMemfdStorage(const SealedMemfdStorage&) = delete;
  SealedMemfdStorage& operator=(const SealedMemfdStorage&) = delete;

  std::uint8_t* bytes() override { return const_cast<std::uint8_t*>(mapped_->data()); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::unique_ptr<MappedPlane> mapped_;
};

// Checks a received plane and keeps it as a plane of the program's own: one sealed against
// writing is kept as it is (SealedMemfdStorage, read-only); any other is copied into a new
// memfd (MemfdStorage).
ChannelPlane ReceivePlane(std::uint32_t columns, std::uint32_t rows, int fd);

// Whether the plane's bytes are read-only: kept from a memfd sealed against writing.
bool IsReadOnlyPlane(const ChannelPlane& plane);

// A plane with the same bytes that can be sent as it is: a read-only plane shares its
// sealed file (its bytes can never change), any other is copied into a new memfd.
ChannelPlane KeptCopyOf(const ChannelPlane& plane);

// A copy in a new memfd of the program's own, mapped read-write.
ChannelPlane WritableCopyOf(const ChannelPlane& plane);

// A new memfd holding a copy of the plane's bytes, sealed against shrinking, growing and
// writing. The caller owns the returned fd.
int SealedCopyOf(const ChannelPlane& plane);

}  // namespace keyfade
