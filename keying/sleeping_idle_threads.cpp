#include "keying/sleeping_idle_threads.h"

#include <unistd.h>

#include <cstdlib>

namespace keyfade {

void PreferSleepingIdleThreads(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  if (setenv("OMP_WAIT_POLICY", "passive", 0) != 0) return;
  execv("/proc/self/exe", argv);  // returns only on failure: then carry on as we are
}

}  // namespace keyfade
