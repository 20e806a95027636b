/*
 * Turns a requested thread count, or one per core, into a usable number.
 */
#include "keying/work_pieces.h"

#include <omp.h>

#include <algorithm>

namespace keyfade {

int ThreadCount(int requested, std::int64_t pieces) {
  const std::int64_t cores = std::max(1, omp_get_num_procs());
  const std::int64_t wanted = requested > 0 ? requested : cores;
  const std::int64_t most = std::min(pieces, std::max<std::int64_t>(256, cores));
  // Zero pieces still give one thread, since the upper bound is raised to 1.
  return static_cast<int>(std::clamp<std::int64_t>(wanted, 1, std::max<std::int64_t>(most, 1)));
}

}  // namespace keyfade
