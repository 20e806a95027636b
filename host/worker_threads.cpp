#include "host/worker_threads.h"

#include <omp.h>

#include <algorithm>

namespace keyfade {

int WorkerThreads() {
  static const int threads = std::clamp(omp_get_max_threads(), 1, 4);
  return threads;
}

}  // namespace keyfade
