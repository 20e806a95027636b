#include "gimp/idle_threads.h"

#include <omp.h>

namespace keyfade::gimp {

void ReleaseIdleThreads() {
  // OpenMP 5.0: a soft pause ends the runtime's thread pool; it fails, harmlessly, only
  // inside a parallel region.
  omp_pause_resource_all(omp_pause_soft);
}

}  // namespace keyfade::gimp
