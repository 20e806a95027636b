#pragma once
// Mappings of received plane memfds, kept by inode. A sender that rewrites one memfd for
// every call (the filter's alpha plane) is then mapped once, not once per call, which saves
// the page faults of a new mapping (about a copy of the plane). A kept mapping also keeps
// its file alive, so an inode seen again is the same file, with the same seals and size.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/memfd_plane.h"

namespace keyfade {

class PlaneMappingCache {
 public:
  explicit PlaneMappingCache(std::size_t capacity = 4) : capacity_(capacity) {}

  // The mapping of `fd` as a plane of columns x rows bytes; checked (seals, size) when the
  // inode is new. Throws Failure (bad plane) as MappedPlane does. The reference is valid
  // until the next call or clear().
  const MappedPlane& Map(std::uint32_t columns, std::uint32_t rows, int fd);
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    dev_t device;
    ino_t inode;
    std::uint32_t columns, rows;
    std::unique_ptr<MappedPlane> mapping;
  };
  std::size_t capacity_;
  std::vector<Entry> entries_;  // most recently used first
};

}  // namespace keyfade
