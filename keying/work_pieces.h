#pragma once
// How the passes share their work among threads: rows cut into pieces of at most
// kPieceLength pixels, handed out one at a time.

#include <cstdint>

namespace keyfade {

// Pixels per piece: large enough to keep the per-piece cost small, small enough to spread a
// one-row image over every core and to keep a piece's scratch in the core's own cache.
inline constexpr std::int64_t kPieceLength = 16384;

// Threads for a run over `pieces` pieces: as asked (0 or below: one per core), but no more
// than there are pieces, nor than a bound well above the cores, which keeps any argument from
// asking the system for thousands of threads.
int ThreadCount(int requested, std::int64_t pieces);

}  // namespace keyfade
