#include "host/host_document.h"

namespace keyfade {

void HostDocument::Replace(const QImage& image, const QString& path) {
  image_ = HostImage(image);
  path_ = path;
  alphaShown_ = image.hasAlphaChannel();
  outlineShown_ = false;
  emit imageReplaced();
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
