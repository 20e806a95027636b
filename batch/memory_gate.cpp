/*
 * Blocks callers until their turn and their memory have come, under one lock.
 */
#include "batch/memory_gate.h"

namespace keyfade::batch {

void MemoryGate::Enter(std::size_t ticket, std::uint64_t bytes) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(
      guard, [&] { return ticket == nextTicket_ && (inside_ == 0 || inUse_ + bytes <= budget_); });
  inUse_ += bytes;
  ++inside_;
  ++nextTicket_;
  // The next ticket may fit already, and no Leave need come to wake it.
  changed_.notify_all();
}

void MemoryGate::Leave(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    inUse_ -= bytes;
    --inside_;
  }
  changed_.notify_all();
}

}  // namespace keyfade::batch
