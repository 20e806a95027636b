#pragma once
// One thread that runs one job at a time beside the caller's, and stays between jobs, so
// that the OpenMP threads a job starts are there for the next one too.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace keyfade::gimp {

class BackgroundWorker {
 public:
  // Throws std::system_error when the thread cannot be started.
  BackgroundWorker();
  // Waits for a job still running, then ends the thread.
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Starts `job`; the one before has been waited for.
  void Start(std::function<void()> job);
  // Waits for the job to end, and throws what it threw.
  void Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool quitting_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace keyfade::gimp
