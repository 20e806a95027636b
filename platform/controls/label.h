#pragma once
// The label: a caption on one line or more. Alignment 0 left, 1 right, 2 centred;
// BackStyle 0 transparent (the window shows through), 1 opaque in BackColor.
// Click is raised when a left press inside is released inside. A caption wider than the
// label is drawn condensed rather than cut off: the face and size stay those of the window.

#include <QLabel>

namespace keyfade {

class Label : public QLabel {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "Label")
  Q_PROPERTY(QString Caption READ text WRITE setCaption)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int Alignment READ alignmentCode WRITE setAlignmentCode)
  Q_PROPERTY(int BackStyle READ backStyle WRITE setBackStyle)

 public:
  explicit Label(QWidget* parent = nullptr);

  void setCaption(const QString& caption);
  int foreColor() const { return foreColor_; }
  void setForeColor(int packed);
  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int alignmentCode() const { return alignment_; }
  void setAlignmentCode(int code);
  int backStyle() const { return autoFillBackground() ? 1 : 0; }
  void setBackStyle(int style);

 signals:
  void Click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A double-click's second press is no click: the label has no double-click event, and a
  // double-click does what one click does.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitCaption();

  int foreColor_ = 0;
  int backColor_ = 0;
  int alignment_ = 0;
  bool pressed_ = false;
};

}  // namespace keyfade
