#pragma once
// The styled horizontal slider (skHprop.HProp). Value runs from Min to Max, which are held
// as text ("1", "255") and must read as 16-bit whole numbers. Drawn by us: the track in
// BackColor with a sunken bevel of Shadow (top, left) and Highlight (bottom, right), and
// from its left end a bar in ForeColor as long as the value's share of the range.
// Every user action that moves it (a press or drag on the track, the arrow, page, Home and
// End keys, the wheel) raises Scroll and then Change; a value set from code raises Change
// only. An action that leaves the value where it was raises nothing.

#include <QFont>
#include <QString>
#include <QWidget>

#include "platform/controls/packed_color.h"

namespace keyfade {

class StyledSlider : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "StyledSlider")
  Q_PROPERTY(int Value READ value WRITE setValue)
  Q_PROPERTY(QString Min READ minText WRITE setMinText)
  Q_PROPERTY(QString Max READ maxText WRITE setMaxText)
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)
  Q_PROPERTY(int Highlight READ highlight WRITE setHighlight)
  Q_PROPERTY(int Shadow READ shadow WRITE setShadow)
  Q_PROPERTY(QFont Font READ storedFont WRITE setStoredFont)
  Q_PROPERTY(QString Tag READ tag WRITE setTag)

 public:
  explicit StyledSlider(QWidget* parent = nullptr);

  int value() const { return value_; }
  // A value outside Min..Max is refused (380 through member access) and changes nothing.
  void setValue(int value);
  QString minText() const { return QString::number(min_); }
  // Text that is no 16-bit whole number is refused; the value is kept inside the range.
  void setMinText(const QString& text);
  QString maxText() const { return QString::number(max_); }
  void setMaxText(const QString& text);
  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int foreColor() const { return foreColor_; }
  void setForeColor(int packed);
  int highlight() const { return highlight_; }
  void setHighlight(int packed);
  int shadow() const { return shadow_; }
  void setShadow(int packed);
  QFont storedFont() const { return font_; }
  void setStoredFont(const QFont& font);
  QString tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }

  Q_INVOKABLE void Refresh();

 signals:
  void Change();
  void Scroll();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int low() const { return std::min(min_, max_); }
  int high() const { return std::max(min_, max_); }
  int ValueAt(double x) const;
  void MoveByUser(int value);
  void KeepInRange();

  int value_ = 0;
  int min_ = 0;
  int max_ = 100;
  int backColor_ = kPackedSlate;
  int foreColor_ = kPackedWhite;
  int highlight_ = kPackedLightGrey;
  int shadow_ = kPackedNearBlack;
  QFont font_;
  QString tag_;
  bool dragging_ = false;
  int wheelRemainder_ = 0;  // eighths of a degree not yet worth a step
};

}  // namespace keyfade
