/*
 * One vector holds both directions, split at done_: Undo and Redo move that split, while Record
 * cuts off the undone tail, appends, and then trims the front to the budget.
 */
#include "host/edit_history.h"

#include <utility>

#include "platform/memory_budget.h"

namespace keyfade {

std::uint64_t EditHistory::DefaultBudgetBytes() { return PhysicalMemoryBytes() / 4; }

std::uint64_t EditHistory::BytesOf(const HostImage& image) {
  return std::uint64_t(image.pixelCount()) * 5;
}

int EditHistory::Record(const QString& name, ImageState before) {
  while (steps_.size() > done_) {
    bytes_ -= BytesOf(steps_.back().other.image);
    steps_.pop_back();
  }
  bytes_ += BytesOf(before.image);
  steps_.push_back({name, std::move(before)});
  done_ = steps_.size();
  int dropped = 0;
  // With a budget of 100 and steps of 60 and 50 bytes, the total of 110 drops the older one:
  // bytes_ becomes 50 and done_ goes from 2 to 1.
  while (!steps_.empty() && bytes_ > budgetBytes_) {
    bytes_ -= BytesOf(steps_.front().other.image);
    steps_.erase(steps_.begin());
    --done_;
    ++dropped;
  }
  return dropped;
}

ImageState& EditHistory::Undo() {
  --done_;
  return steps_[done_].other;
}

ImageState& EditHistory::Redo() { return steps_[done_++].other; }

void EditHistory::Clear() {
  steps_.clear();
  done_ = 0;
  bytes_ = 0;
}

}  // namespace keyfade
