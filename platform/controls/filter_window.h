#pragma once
// The base of every filter window: a widget that keeps its controls in the order it
// stores them and offers the window members reached by name.
//   BackColor    packed colour of the client area
//   ScaleWidth   client width in pixels (read only)
//   ScaleHeight  client height in pixels (read only)
//   Visible      whether the window is shown
//   PaintPicture(picture, x, y)  paints the whole picture with its top-left corner at
//                (x, y) with the painter of the paint event in progress; outside a paint
//                event, or with a null picture, it fails.
// Subclasses draw in PaintForm(), called from paintEvent after the back colour is filled.

#include <QImage>
#include <QList>
#include <QWidget>

class QPainter;

namespace keyfade {

class FilterWindow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(double ScaleWidth READ scaleWidth)
  Q_PROPERTY(double ScaleHeight READ scaleHeight)
  Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)

 public:
  explicit FilterWindow(QWidget* parent = nullptr);
  ~FilterWindow() override;

  // Creates a control of this window, names it and stores it after the others.
  template <class Control>
  Control* AddControl(const QString& name) {
    auto* control = new Control(this);
    StoreControl(control, name);
    return control;
  }
  const QList<QObject*>& controls() const { return controls_; }

  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  double scaleWidth() const { return width(); }
  double scaleHeight() const { return height(); }

  Q_INVOKABLE void PaintPicture(const QImage& picture, int x, int y);
  // True while paintEvent runs (PaintPicture can paint).
  bool isPainting() const { return painter_ != nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void PaintForm() {}

 private:
  void StoreControl(QWidget* control, const QString& name);

  QList<QObject*> controls_;
  int backColor_ = 0;
  QPainter* painter_ = nullptr;
};

}  // namespace keyfade
