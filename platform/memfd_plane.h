#pragma once
// Planes in sealed memory files, the way planes cross the bus: (columns, rows, fd) with a
// memfd of exactly columns * rows bytes, sealed at least against shrinking and growing so
// that its size cannot change under a mapping.

#include <cstddef>
#include <cstdint>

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

// The memfd behind a plane, or -1 when its storage is not a MemfdStorage.
int MemfdOf(const ChannelPlane& plane);

// A received descriptor, checked and mapped read-only for as long as this object lives.
// Checks before mapping: a regular file of exactly columns * rows bytes carrying the seals
// F_SEAL_SHRINK and F_SEAL_GROW. Throws Failure (bad plane) otherwise. Does not take
// ownership of the fd.
class MappedPlane {
 public:
  MappedPlane(std::uint32_t columns, std::uint32_t rows, int fd);
  ~MappedPlane();
  MappedPlane(const MappedPlane&) = delete;
  MappedPlane& operator=(const MappedPlane&) = delete;

  const std::uint8_t* data() const { return map_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
  std::uint8_t* map_ = nullptr;
};

// Checks and copies a received plane into a new memfd of the program's own.
ChannelPlane ReceivePlane(std::uint32_t columns, std::uint32_t rows, int fd);

// A new memfd holding a copy of the plane's bytes, sealed against shrinking, growing and
// writing. The caller owns the returned fd.
int SealedCopyOf(const ChannelPlane& plane);

}  // namespace keyfade
