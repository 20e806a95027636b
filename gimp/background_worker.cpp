/*
 * Runs jobs one at a time on a single long-lived thread, with busy_ as the handshake under one
 * mutex. Start sets busy_, Run clears it when the job has ended, and Wait and the destructor sleep
 * until it is clear.
 */
#include "gimp/background_worker.h"

#include <utility>

namespace keyfade::gimp {

BackgroundWorker::BackgroundWorker() : thread_([this] { Run(); }) {}

BackgroundWorker::~BackgroundWorker() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    quitting_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWorker::Start(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    busy_ = true;
    error_ = nullptr;
  }
  changed_.notify_all();
}

void BackgroundWorker::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  // The exchange empties error_, so a second Wait does not throw the same exception again.
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void BackgroundWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || quitting_; });
    if (!busy_) return;
    std::function<void()> job = std::move(job_);
    // Unlocked while the job runs, so that the caller can take the mutex in Wait.
    lock.unlock();
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace keyfade::gimp
