#include "host/allocator_tuning.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace keyfade {
namespace {

// glibc's DEFAULT_MMAP_THRESHOLD_MAX on 64-bit systems.
constexpr int kMappedAloneFromBytes = 32 << 20;

}  // namespace

void GiveFreedMemoryBack() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kMappedAloneFromBytes);
#endif
}

}  // namespace keyfade
