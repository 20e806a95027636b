#pragma once
// The open image and what the view shows of it. The bus service and the window change it;
// the view follows its signals (direct connections, so a call returns once the view has
// done its part).

#include <QObject>
#include <QString>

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

  // A new image; alpha shown when the file had an alpha channel; no outline.
  void Replace(const QImage& image, const QString& path);
  void ShowAlpha();
  void RebuildOutline();  // from the alpha plane as it is now
  void Refresh();

 signals:
  void imageReplaced();
  void alphaShownChanged();
  void outlineRebuildRequested();
  void refreshRequested();

 private:
  HostImage image_;
  QString path_;
  bool alphaShown_ = false;
  bool outlineShown_ = false;
};

}  // namespace keyfade
