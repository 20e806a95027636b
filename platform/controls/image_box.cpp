/*
 * Stores a picture and takes on its size, while every visibility request ends in a hide.
 */
#include "platform/controls/image_box.h"

namespace keyfade {

ImageBox::ImageBox(QWidget* parent) : QWidget(parent) { QWidget::setVisible(false); }

void ImageBox::setPicture(const QImage& picture) {
  picture_ = picture;
  if (!picture_.isNull()) resize(picture_.size());
}

// The argument is ignored, so show() leaves the widget hidden too.
void ImageBox::setVisible(bool) { QWidget::setVisible(false); }

}  // namespace keyfade
