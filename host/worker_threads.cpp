#include "host/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace keyfade {
namespace {

struct Job {
  std::int64_t rows;
  std::int64_t rowsPerPiece;
  const std::function<void(std::int64_t, std::int64_t)>* body;
  std::atomic<std::int64_t> next{0};

  void work() {
    for (;;) {
      const std::int64_t first = next.fetch_add(rowsPerPiece, std::memory_order_relaxed);
      if (first >= rows) return;
      (*body)(first, std::min(rows, first + rowsPerPiece));
    }
  }
};

// Workers wait on a condition variable for the next job; the caller takes pieces too and
// then waits until no worker is still inside the job.
class Pool {
 public:
  explicit Pool(int workers) {
    try {
      for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
      // No more threads to be had: the caller does the rest of every job.
    }
  }
  ~Pool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void run(Job& job) {
    {
      const std::lock_guard lock(mutex_);
      job_ = &job;
      ++generation_;
    }
    wake_.notify_all();
    job.work();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return inside_ == 0; });
    job_ = nullptr;  // a worker that wakes only now finds nothing to do
  }

 private:
  void serve() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      Job* job = job_;
      if (job == nullptr) continue;
      ++inside_;
      lock.unlock();
      job->work();
      lock.lock();
      if (--inside_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  Job* job_ = nullptr;
  std::uint64_t generation_ = 0;
  int inside_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

int WorkerThreads() {
  static const int threads =
      std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
  return threads;
}

void ForEachRowPiece(std::int64_t rows, std::size_t pixelsPerRow,
                     const std::function<void(std::int64_t, std::int64_t)>& body) {
  if (rows <= 0) return;
  if (WorkerThreads() == 1 || std::size_t(rows) * pixelsPerRow <= kParallelPixels) {
    body(0, rows);
    return;
  }
  static Pool pool(WorkerThreads() - 1);
  static std::mutex turns;  // one job at a time
  const std::lock_guard turn(turns);
  Job job{rows,
          std::max<std::int64_t>(
              1, std::int64_t(kParallelPixels / std::max<std::size_t>(pixelsPerRow, 1))),
          &body};
  pool.run(job);
}

}  // namespace keyfade
