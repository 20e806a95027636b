/*
 * Shares the numbered jobs of a run among the caller and a pool of threads that grows on demand
 * and lasts until the destructor joins it. When helpers are wanted, RunErased publishes a batch
 * under mutex_, wakes the workers and joins in as slot 0. The threads draw indices from the atomic
 * next_ and count finished jobs in done_; once that reaches the batch's count, the caller rethrows
 * the first failure, if there was one.
 */
#include "keying/band_threads.h"

#include <algorithm>
#include <thread>

namespace keyfade {
namespace {

// Generation 3 and index 5 give 3 * 2^32 + 5, so adding 1 to a ticket moves to index 6 of the same
// batch.
constexpr std::uint64_t Ticket(std::uint32_t generation, std::uint32_t index) {
  return (std::uint64_t{generation} << 32) | index;
}

}  // namespace

struct BandThreads::Worker {
  std::size_t slot = 0;
  std::thread thread;
};

BandThreads::BandThreads() = default;

BandThreads::~BandThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (auto& worker : workers_) worker->thread.join();
}

void BandThreads::Do(const Batch& batch, std::size_t slot, std::int64_t index) {
  try {
    batch.call(batch.job, slot, index);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
  // A failed job counts too, or the caller would wait for ever. Taking the lock keeps the notice
  // from falling between the caller's test of done_ and its sleep.
  if (done_.fetch_add(1) + 1 == batch.count) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_.notify_one();
  }
}

void BandThreads::Work(const Batch& batch, std::size_t slot) {
  if (batch.oneEach && static_cast<std::int64_t>(slot) < batch.count) Do(batch, slot, slot);
  std::uint64_t ticket = next_.load();
  for (;;) {
    const auto index = static_cast<std::uint32_t>(ticket);
    if (ticket >> 32 != batch.generation || index >= batch.count) return;
    // A failed exchange reloads ticket, so the generation and the index are tested again before
    // the next try.
    if (!next_.compare_exchange_weak(ticket, ticket + 1)) continue;
    Do(batch, slot, index);
    ticket = next_.load();
  }
}

void BandThreads::Serve(Worker& worker) {
  // A thread started after earlier runs may wake for the last batch, but its slot is above that
  // batch's helpers, so it passes over it.
  std::uint32_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  ++ready_;
  readyChanged_.notify_one();
  for (;;) {
    start_.wait(lock, [&] { return stopping_ || batch_.generation != seen; });
    if (stopping_) return;
    const Batch batch = batch_;
    seen = batch.generation;
    // Threads beyond this batch's number sit it out.
    if (worker.slot > batch.helpers) continue;
    lock.unlock();
    Work(batch, worker.slot);
    lock.lock();
  }
}

void BandThreads::RunErased(std::int64_t count, int threads, bool oneEach, void* job, Call call) {
  if (count <= 0) return;
  const auto helpers =
      static_cast<std::size_t>(std::clamp<std::int64_t>(std::int64_t{threads} - 1, 0, count - 1));
  if (helpers == 0) {
    std::exception_ptr failure;
    for (std::int64_t index = 0; index < count; ++index) {
      try {
        call(job, 0, index);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }
  // A thread that cannot be started leaves workers_ as it was: every worker there has a
  // thread, which the batches wait to be ready and the destructor joins.
  workers_.reserve(helpers);
  while (workers_.size() < helpers) {
    auto worker = std::make_unique<Worker>();
    Worker& w = *worker;
    w.slot = workers_.size() + 1;
    w.thread = std::thread([this, &w] { Serve(w); });
    std::lock_guard<std::mutex> lock(mutex_);
    // The reserve above keeps this from reallocating, and so from throwing while the new thread
    // runs.
    workers_.push_back(std::move(worker));
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    readyChanged_.wait(lock, [&] { return ready_ == workers_.size(); });
  }

  Batch batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.job = job;
    batch.call = call;
    batch.count = count;
    batch.helpers = helpers;
    batch.oneEach = oneEach;
    // 0 is the generation no batch has, which a new thread starts from.
    batch.generation = batch_.generation + 1 == 0 ? 1 : batch_.generation + 1;
    batch_ = batch;
    failure_ = nullptr;
    done_.store(0);
    // With oneEach, indices 0 to helpers go straight to their slots: 3 helpers and 10 jobs start
    // the tickets at 4.
    const std::uint32_t first = oneEach ? static_cast<std::uint32_t>(std::min<std::int64_t>(
                                              static_cast<std::int64_t>(helpers) + 1, count))
                                        : 0;
    next_.store(Ticket(batch.generation, first));
  }
  // One call wakes them all, so that this thread starts on its own jobs at once.
  start_.notify_all();
  Work(batch, 0);

  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return done_.load() == batch.count; });
  const std::exception_ptr failure = failure_;
  failure_ = nullptr;
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace keyfade
