#pragma once
// A hidden picture holder: it is never shown. Setting a picture gives the holder the
// picture's width and height; a null picture clears it and keeps the laid-out size.

#include <QImage>
#include <QWidget>

namespace keyfade {

class ImageBox : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QImage Picture READ picture WRITE setPicture)
  Q_PROPERTY(int Width READ width WRITE setWidthMember)
  Q_PROPERTY(int Height READ height WRITE setHeightMember)

 public:
  explicit ImageBox(QWidget* parent = nullptr);

  const QImage& picture() const { return picture_; }
  void setPicture(const QImage& picture);
  bool hasPicture() const { return !picture_.isNull(); }
  void setWidthMember(int width) { resize(width, height()); }
  void setHeightMember(int height) { resize(width(), height); }

  void setVisible(bool visible) override;

 private:
  QImage picture_;
};

}  // namespace keyfade
