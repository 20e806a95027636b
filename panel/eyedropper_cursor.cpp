#include "panel/eyedropper_cursor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

namespace keyfade {

QImage EyedropperImage() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);

  // Drawn lying along the x axis from the tip at the origin, then turned up by 45 degrees
  // so that the tip sits at the lower-left corner.
  QTransform turn;
  turn.translate(0, 31);
  turn.rotate(-45);
  painter.setTransform(turn);
  QPainterPath glass;  // the tube, narrowing to the tip
  glass.moveTo(0, 0);
  glass.lineTo(4, -1.5);
  glass.lineTo(24, -2.5);
  glass.lineTo(24, 2.5);
  glass.lineTo(4, 1.5);
  glass.closeSubpath();
  painter.drawPath(glass);
  painter.drawRect(QRectF(23, -5, 3, 10));                     // the collar
  painter.drawRoundedRect(QRectF(26, -3.5, 15, 7), 3.5, 3.5);  // the rubber bulb
  painter.end();

  // Two colours only: whatever the edges left half-covered becomes black or nothing.
  for (int y = 0; y < 32; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < 32; ++x) {
      const QRgb pixel = line[x];
      if (qAlpha(pixel) < 128)
        line[x] = qRgba(0, 0, 0, 0);
      else
        line[x] = qGray(pixel) >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
  }
  image.setPixel(0, 31, qRgb(0, 0, 0));  // the tip itself
  return image;
}

QCursor EyedropperCursor() { return QCursor(QPixmap::fromImage(EyedropperImage()), 0, 31); }

}  // namespace keyfade
