#pragma once
// The open image and what the view shows of it. The bus service and the window change it;
// the view follows its signals (direct connections, so a call returns once the view has
// done its part).
//
// Each state of the planes has an id; the document is modified while its id is not the one
// last saved (or opened). Each image opened is a generation of its own, so that a save that
// ends after another image came marks nothing of the newcomer.

#include <QObject>
#include <QString>
#include <cstdint>

#include "host/edit_history.h"
#include "host/host_image.h"

namespace keyfade {

class HostDocument : public QObject {
  Q_OBJECT
 public:
  explicit HostDocument(QObject* parent = nullptr) : QObject(parent) {}

  HostImage& image() { return image_; }
  const HostImage& image() const { return image_; }
  const QString& path() const { return path_; }
  // Shows the image over a checkerboard rather than opaque.
  bool alphaShown() const { return alphaShown_; }
  // The selection outline is shown (from the first pim_initmarquee on).
  bool outlineShown() const { return outlineShown_; }
  std::uint64_t stateId() const { return stateId_; }
  std::uint64_t generation() const { return generation_; }
  bool modified() const { return stateId_ != savedId_; }
  bool IsSaved(std::uint64_t id) const { return id == savedId_; }
  // The image and its id as they are now.
  ImageState State() const { return {image_, stateId_}; }

  // A new image, as saved at `path`; alpha shown when the file had an alpha channel; no outline.
  void Replace(const QImage& image, const QString& path);
  // Takes `state` in place of the planes (an undo or a redo) and gives the current one back.
  void SwapState(ImageState& state);
  // The planes were changed in place.
  void MarkChanged();
  // The planes are back at the state `id` (a filter undid its own changes).
  void MarkAt(std::uint64_t id);
  // The state `id` of the image `generation` was written to `path`, which is now the
  // document's file. False, and nothing marked, when another image has come since.
  bool MarkSaved(std::uint64_t generation, std::uint64_t id, const QString& path);
  // A peer on the bus changed the planes in place while no filter was attached; `before`
  // is the state they had, for the undo history.
  void ChangedFromOutside(ImageState before);
  void ShowAlpha();
  void RebuildOutline();  // from the alpha plane as it is now
  void Refresh();

  static std::uint64_t NewStateId();

 signals:
  void imageReplaced();
  void modifiedChanged();
  void alphaShownChanged();
  void outlineRebuildRequested();
  void refreshRequested();
  void changedFromOutside(keyfade::ImageState& before);

 private:
  void SetStateId(std::uint64_t id);

  HostImage image_;
  QString path_;
  bool alphaShown_ = false;
  bool outlineShown_ = false;
  std::uint64_t stateId_ = 0;
  std::uint64_t savedId_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace keyfade
