#pragma once
// Undo and redo of whole-image steps. A step keeps the planes on its other side: before it
// while it is done, after it once undone, so that undoing and redoing swap one state for the
// other. Each state carries the id its document gave it, so that the document can tell
// whether it is back at what was saved. The history keeps at most `budgetBytes` of planes
// and lets the oldest steps go first.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_image.h"

namespace keyfade {

struct ImageState {
  HostImage image;
  std::uint64_t id = 0;
};

class EditHistory {
 public:
  explicit EditHistory(std::uint64_t budgetBytes) : budgetBytes_(budgetBytes) {}

  // A quarter of physical memory.
  static std::uint64_t DefaultBudgetBytes();
  // What a state of `image` is counted as: all four channels, and the alpha plane again.
  static std::uint64_t BytesOf(const HostImage& image);

  // Records a step done just now, `before` being the state it started from; any step that
  // was undone is gone. Returns how many of the oldest steps were let go to stay within the
  // budget (the new one included, when it alone is larger).
  int Record(const QString& name, ImageState before);
  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < steps_.size(); }
  QString UndoName() const { return CanUndo() ? steps_[done_ - 1].name : QString(); }
  QString RedoName() const { return CanRedo() ? steps_[done_].name : QString(); }
  // Each marks the step undone (redone) and gives the state on its other side, for the
  // caller to swap with the current one (HostDocument::SwapState). Only when possible.
  ImageState& Undo();
  ImageState& Redo();
  void Clear();

  std::size_t size() const { return steps_.size(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  struct Step {
    QString name;
    ImageState other;
  };
  std::uint64_t budgetBytes_;
  std::uint64_t bytes_ = 0;
  std::vector<Step> steps_;
  std::size_t done_ = 0;  // steps_[0, done_) are done; the rest were undone
};

}  // namespace keyfade
