#pragma once
// The threads that share the host's per-pixel loops. The loops are bound by memory, which a
// few cores already saturate; more threads only wait on each other, badly so on a busy
// machine. Idle workers sleep rather than spin: the host runs between the filter's passes,
// and a spinning host would take the cores the next pass needs.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace keyfade {

// Below this many pixels a loop runs on the calling thread alone: waking others costs more.
// Even a small view's loops gain from more threads: they wait on memory more than they compute.
inline constexpr std::size_t kParallelPixels = std::size_t{1} << 15;

int WorkerThreads();  // at most 4, at most the cores there are

// Runs `body(first, end)` over pieces of the rows 0..rows-1, each piece about kParallelPixels
// pixels of `pixelsPerRow`-pixel rows, on the workers and the calling thread; returns once
// every row is done. Pieces are handed out one at a time, so a thread that the scheduler
// holds back delays only its own piece. Small loops run on the caller alone. Callers on
// several threads take turns; a body must not call it.
void ForEachRowPiece(std::int64_t rows, std::size_t pixelsPerRow,
                     const std::function<void(std::int64_t first, std::int64_t end)>& body);

}  // namespace keyfade
