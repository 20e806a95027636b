#include "panel/panel_icon.h"

#include <QPainter>
#include <QPixmap>

namespace keyfade {

QImage PanelIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // The bar spans the width less a margin and a third of the height, centred.
  const int margin = size / 16;
  const int height = size / 3;
  const QRect bar(margin, (size - height) / 2, size - 2 * margin, height);
  QPainter painter(&image);
  painter.fillRect(bar.adjusted(0, 0, 0, -bar.height() / 2), QColor(192, 192, 192));
  painter.fillRect(bar.adjusted(0, bar.height() / 2, 0, 0), QColor(128, 128, 128));
  painter.setPen(Qt::black);
  painter.drawRect(bar.adjusted(0, 0, -1, -1));
  return image;
}

QIcon PanelIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(PanelIconImage(32)));
  icon.addPixmap(QPixmap::fromImage(PanelIconImage(16)));
  return icon;
}

}  // namespace keyfade
