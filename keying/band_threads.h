#pragma once
// Threads of the engine's own that share out numbered jobs (the bands of an image) and sleep
// between runs.
//
// The engine's OpenMP threads wait for the next run by spinning for a while before they sleep.
// Keyfade's programs ask them to sleep at once, before the runtime starts
// (keying/sleeping_idle_threads.h), but a plugin lives in somebody else's process and cannot: at
// a frame every few milliseconds, spinning threads hold every core of a busy machine. These
// threads wait on a condition variable instead, and the jobs are handed out one at a time: the
// calling thread starts at once, and a thread that the system wakes late finds the run's work
// done by the others rather than holding it up.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace keyfade {

class BandThreads {
 public:
  BandThreads();
  // Ends the threads; no run is under way.
  ~BandThreads();
  BandThreads(const BandThreads&) = delete;
  BandThreads& operator=(const BandThreads&) = delete;

  // job(slot, index) for every index 0 .. count - 1, on `threads` threads (at least 1), the
  // caller's among them; `slot` 0 .. threads - 1 names the thread, the caller's 0, so that a job
  // can use what that slot holds. With `oneEach`, slot s first takes index s (where there is
  // one), so that every slot meets a job in this run. Returns when every job has ended; throws
  // the first exception a job threw (the other jobs still run), or std::system_error when a
  // thread cannot be started. One run at a time.
  template <typename Job>
  void Run(std::int64_t count, int threads, bool oneEach, Job&& job) {
    using Held = std::remove_reference_t<Job>;
    RunErased(count, threads, oneEach, const_cast<void*>(static_cast<const void*>(&job)),
              [](void* j, std::size_t slot, std::int64_t index) {
                (*static_cast<Held*>(j))(slot, index);
              });
  }

 private:
  using Call = void (*)(void*, std::size_t, std::int64_t);
  struct Worker;
  struct Batch {
    void* job = nullptr;
    Call call = nullptr;
    std::int64_t count = 0;
    std::size_t helpers = 0;  // threads besides the caller's
    bool oneEach = false;
    std::uint32_t generation = 0;
  };
  void RunErased(std::int64_t count, int threads, bool oneEach, void* job, Call call);
  void Serve(Worker& worker);
  // Runs jobs of `batch` from slot `slot` until none is left to take.
  void Work(const Batch& batch, std::size_t slot);
  void Do(const Batch& batch, std::size_t slot, std::int64_t index);

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  std::vector<std::unique_ptr<Worker>> workers_;
  // Under mutex_: the batch under way, whether the threads are to end, the first failure.
  Batch batch_;
  bool stopping_ = false;
  std::exception_ptr failure_;
  // Threads that wait for batches; a batch starts when all have come to wait.
  std::size_t ready_ = 0;
  std::condition_variable readyChanged_;
  // The next job to take, with the batch's generation in the upper half so that a thread still
  // holding an earlier batch takes nothing of this one.
  std::atomic<std::uint64_t> next_{0};
  std::atomic<std::int64_t> done_{0};
};

}  // namespace keyfade
