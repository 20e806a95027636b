#include "host/plane_copy.h"

#include <algorithm>
#include <cstring>

#include "host/worker_threads.h"

namespace keyfade {
namespace {

// Pieces small enough that a thread the scheduler holds back delays only its own piece
// while the others take the rest.
constexpr std::size_t kPiece = std::size_t{1} << 20;

}  // namespace

void CopyPlane(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
  if (size <= kParallelPixels) {
    if (size != 0) std::memcpy(to, from, size);
    return;
  }
  const std::int64_t pieces = static_cast<std::int64_t>((size + kPiece - 1) / kPiece);
#pragma omp parallel for schedule(dynamic) num_threads(WorkerThreads())
  for (std::int64_t i = 0; i < pieces; ++i) {
    const std::size_t begin = std::size_t(i) * kPiece;
    std::memcpy(to + begin, from + begin, std::min(kPiece, size - begin));
  }
}

}  // namespace keyfade
