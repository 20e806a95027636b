/*
 * Keeps the open image in step with the ids that tell its state, and signals each change to the
 * view. Fields are set before a signal goes out, since directly connected receivers run at once
 * and may read them.
 */
#include "host/host_document.h"

#include <utility>

namespace keyfade {

std::uint64_t HostDocument::NewStateId() {
  // Counts from 1 across all documents, so no state is given the 0 that a new document starts
  // with.
  static std::uint64_t last = 0;
  return ++last;
}

void HostDocument::Replace(const QImage& image, const QString& path) {
  image_ = HostImage(image);
  path_ = path;
  alphaShown_ = image.hasAlphaChannel();
  outlineShown_ = false;
  stateId_ = savedId_ = NewStateId();
  ++generation_;
  emit imageReplaced();
  emit modifiedChanged();
}

// savedId_ stays as it is: saved at 5 and edited to 6, an undo that brings back 5 makes the
// document unmodified again.
void HostDocument::SwapState(ImageState& state) {
  std::swap(image_, state.image);
  const std::uint64_t id = stateId_;
  stateId_ = state.id;
  state.id = id;
  // Planes that come back may show alpha where the current ones did not.
  if (!image_.AlphaOpaque()) alphaShown_ = true;
  emit imageReplaced();
  emit modifiedChanged();
}

void HostDocument::SetStateId(std::uint64_t id) {
  const bool was = modified();
  stateId_ = id;
  if (was != modified()) emit modifiedChanged();
}

void HostDocument::MarkChanged() { SetStateId(NewStateId()); }

void HostDocument::MarkAt(std::uint64_t id) { SetStateId(id); }

bool HostDocument::MarkSaved(std::uint64_t generation, std::uint64_t id, const QString& path) {
  if (generation != generation_) return false;
  // The id that was written, not the current one: an edit made during the save leaves the document
  // modified.
  savedId_ = id;
  path_ = path;
  emit modifiedChanged();
  return true;
}

void HostDocument::ChangedFromOutside(ImageState before) {
  MarkChanged();
  emit changedFromOutside(before);
}

void HostDocument::ShowAlpha() {
  if (alphaShown_) return;
  alphaShown_ = true;
  emit alphaShownChanged();
}

void HostDocument::RebuildOutline() {
  outlineShown_ = true;
  emit outlineRebuildRequested();
}

void HostDocument::Refresh() { emit refreshRequested(); }

}  // namespace keyfade
