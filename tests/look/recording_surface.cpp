/*
 * Counts a bounds read or paint call before acting on it, so a refused paint raises paintCalls but
 * adds no position.
 */
#include "tests/look/recording_surface.h"

#include "platform/controls/member_access.h"
#include "platform/failure.h"

namespace keyfade {

double RecordingSurface::scaleWidth() {
  // The first read gives width_; later ones give laterWidth unless it is negative.
  const double width = widthReads++ > 0 && laterWidth >= 0 ? laterWidth : width_;
  return width;
}

double RecordingSurface::scaleHeight() {
  ++heightReads;
  return height_;
}

void RecordingSurface::PaintPicture(const QImage& picture, int x, int y) {
  if (paintCalls++ == failingPaint || picture.isNull()) {
    RaiseMemberFailure(Failure(failure::kInvalidPicture, QStringLiteral("cannot paint")));
    return;
  }
  painted.append(QPoint(x, y));
}

}  // namespace keyfade
