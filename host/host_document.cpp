#include "host/host_document.h"

namespace keyfade {

void HostDocument::replace(const QImage& image, const QString& path) {
  image_ = HostImage(image);
  path_ = path;
  alphaShown_ = image.hasAlphaChannel();
  outlineShown_ = false;
  emit imageReplaced();
}

void HostDocument::showAlpha() {
  if (alphaShown_) return;
  alphaShown_ = true;
  emit alphaShownChanged();
}

void HostDocument::rebuildOutline() {
  outlineShown_ = true;
  emit outlineRebuildRequested();
}

void HostDocument::refresh() { emit refreshRequested(); }

}  // namespace keyfade
