#pragma once
// How many threads the host's per-pixel loops use. They are bound by memory, which a few
// cores already saturate; more threads only wait on each other at every barrier, badly so
// on a busy machine.

#include <cstddef>

namespace keyfade {

// Below this many pixels a loop runs on one thread: waking the others costs more.
inline constexpr std::size_t kParallelPixels = std::size_t{1} << 20;

int WorkerThreads();  // at most 4, at most what OpenMP offers (OMP_NUM_THREADS)

}  // namespace keyfade
