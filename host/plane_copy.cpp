#include "host/plane_copy.h"

#include <algorithm>
#include <cstring>

#include "host/worker_threads.h"

namespace keyfade {
namespace {

// Bytes per piece, each piece one memcpy. A copy of this size streams past the cache; pieces
// of a quarter of the size took 2.5 times as long here, reading a memfd's pages.
constexpr std::size_t kBlock = std::size_t{1} << 20;

}  // namespace

void CopyPlane(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
  if (size <= 2 * kBlock) {
    if (size != 0) std::memcpy(to, from, size);
    return;
  }
  const auto blocks = static_cast<std::int64_t>((size + kBlock - 1) / kBlock);
  ForEachRowPiece(blocks, kBlock, [&](std::int64_t first, std::int64_t end) {
    const std::size_t begin = std::size_t(first) * kBlock;
    std::memcpy(to + begin, from + begin, std::min(std::size_t(end) * kBlock, size) - begin);
  });
}

}  // namespace keyfade
