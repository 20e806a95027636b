/*
 * Drawing calls write into an image kept beside the widget and only schedule a repaint; paintEvent
 * later lays that image over BackColor. FitImage runs before each use of the image, so its size
 * matches the box. Mouse events go straight out as signals and leave the image alone.
 */
#include "platform/controls/picture_box.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/controls/member_access.h"
#include "platform/controls/packed_color.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

// Sums the flags, so left and right held together give 1 + 2 = 3.
int ButtonMask(Qt::MouseButtons buttons) {
  return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
         (buttons & Qt::MiddleButton ? 4 : 0);
}

int ShiftMask(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
         (modifiers & Qt::AltModifier ? 4 : 0);
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);  // moves without a button held arrive too, with Button 0
}

const QImage& PictureBox::image() const {
  FitImage();
  return image_;
}

void PictureBox::setBackColor(int packed) {
  backColor_ = packed;
  update();
}

// In a box 10 pixels wide, x = 9 is the last column and x = 10 does nothing. qRgb sets full alpha,
// so the pixel hides BackColor.
void PictureBox::PSet(int x, int y, int packedColor) {
  FitImage();
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
  const QColor color = ColorOfPacked(packedColor);
  reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = qRgb(color.red(), color.green(), color.blue());
  update();
}

void PictureBox::PaintPicture(const QImage& picture, int x, int y) {
  if (picture.isNull()) {
    RaiseMemberFailure(
        Failure(failure::kInvalidPicture, QStringLiteral("there is no picture to paint")));
    return;
  }
  FitImage();
  // Default composition keeps earlier drawing under the picture's transparent parts; whatever
  // falls beyond the edges is clipped.
  QPainter painter(&image_);
  painter.drawImage(x, y, picture);
  update();
}

void PictureBox::paintEvent(QPaintEvent* event) {
  FitImage();
  QPainter painter(this);
  painter.fillRect(event->rect(), ColorOfPacked(backColor_));
  // Source and target are the same rectangle, so pixels are copied unscaled and transparent ones
  // leave the fill visible.
  painter.drawImage(event->rect(), image_, event->rect());
}

// Copies the old drawing to the top-left corner of a new transparent image. Shrinking the box
// therefore loses what lay outside it, even if it grows again.
void PictureBox::FitImage() const {
  if (image_.size() == size()) return;
  QImage grown(size(), QImage::Format_ARGB32);
  grown.fill(Qt::transparent);
  QPainter painter(&grown);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, image_);
  // The painter must let go of the image before it is moved.
  painter.end();
  image_ = std::move(grown);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  emit MouseDown(ButtonMask(event->button()), ShiftMask(event->modifiers()),
                 static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  emit MouseMove(ButtonMask(event->buttons()), ShiftMask(event->modifiers()),
                 static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  emit MouseUp(ButtonMask(event->button()), ShiftMask(event->modifiers()),
               static_cast<float>(at.x()), static_cast<float>(at.y()));
}

}  // namespace keyfade
