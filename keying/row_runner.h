#pragma once
// How a pass over an image's rows is shared among threads: the engine's OpenMP threads, or the
// executor's threads that sleep between runs (keying/band_threads.h), for a process that is
// not ours. The rows of one pass are independent of each other, so a pass gives the same bytes
// on either kind of thread and for any number of them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "keying/band_threads.h"

namespace keyfade {

class RowRunner {
 public:
  // On the engine's threads.
  RowRunner() = default;
  // On `pool`'s threads and the caller's.
  explicit RowRunner(BandThreads& pool) : pool_(&pool) {}

  // body(slot, y) for every row y of 0 .. rows - 1, on `teams` threads, handed out `rowsAJob`
  // at a time; `slot` 0 .. teams - 1 names the thread, so that the body can use what that slot
  // holds. The body must not throw.
  template <typename Body>
  void Run(std::int64_t rows, int teams, Body&& body, std::int64_t rowsAJob = 8) const {
    using Held = std::remove_reference_t<Body>;
    RunErased(rows, teams, rowsAJob, const_cast<void*>(static_cast<const void*>(&body)),
              [](void* b, std::size_t slot, std::int64_t y) { (*static_cast<Held*>(b))(slot, y); });
  }

  // The threads a step that shares its rows among OpenMP threads itself may have: none but
  // the caller's when this runs on sleeping threads, whose process must not spin.
  int EngineThreads(int threads) const { return pool_ == nullptr ? threads : 1; }

 private:
  using Call = void (*)(void*, std::size_t, std::int64_t);
  void RunErased(std::int64_t rows, int teams, std::int64_t rowsAJob, void* body, Call call) const;
  BandThreads* pool_ = nullptr;
};

}  // namespace keyfade
