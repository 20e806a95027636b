#pragma once
// The memory budget of files keyed side by side. Files take their share in the order of
// the command line, so that a large file is never passed over for ever by small ones.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace keyfade::batch {

class MemoryGate {
 public:
  explicit MemoryGate(std::uint64_t budget) : budget_(budget) {}

  // Waits until every earlier ticket has entered and `bytes` fit beside what is in use, or
  // nothing else is in use (a file larger than the budget then runs alone). Tickets are
  // 0, 1, 2, ... and each enters once.
  void Enter(std::size_t ticket, std::uint64_t bytes);
  void Leave(std::uint64_t bytes);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t budget_;
  std::uint64_t inUse_ = 0;
  int inside_ = 0;
  std::size_t nextTicket_ = 0;
};

}  // namespace keyfade::batch
