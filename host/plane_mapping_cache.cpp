/*
 * Finds a plane's mapping by the device and inode of its descriptor together with its dimensions,
 * and makes a new one only on a miss.
 */
#include "host/plane_mapping_cache.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/failure.h"

namespace keyfade {

const MappedPlane& PlaneMappingCache::Map(std::uint32_t columns, std::uint32_t rows, int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    throw Failure(failure::kBadPlane,
                  QStringLiteral("the plane's descriptor is not a memory file"));
  }
  const auto hit = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.device == info.st_dev && e.inode == info.st_ino && e.columns == columns &&
           e.rows == rows;
  });
  if (hit != entries_.end()) {
    std::rotate(entries_.begin(), hit, hit + 1);
    return *entries_.front().mapping;
  }
  // Made before anything is evicted, so a throw leaves the cached entries as they were.
  auto mapping = std::make_unique<MappedPlane>(columns, rows, fd);  // checks before mapping
  // Even at capacity 0 one entry stays, because the returned reference points into it.
  if (capacity_ == 0)
    entries_.clear();
  else if (entries_.size() >= capacity_)
    entries_.pop_back();
  entries_.insert(entries_.begin(),
                  Entry{info.st_dev, info.st_ino, columns, rows, std::move(mapping)});
  return *entries_.front().mapping;
}

}  // namespace keyfade
