#pragma once
// The styled push button (sk_button_controll.sk_button). Drawn by us: a vertical gradient
// of BackColor whose strength is Gradient (1 is flat; the top is lightened and the bottom
// darkened by that factor), a one-pixel bevel of Highlight (top, left) and Shadow (bottom,
// right) unless Borderless, pressed the other way round, and the caption centred in Font.
// Click is raised when a press inside is released inside, or by Space or Return.

#include <QFont>
#include <QString>
#include <QWidget>

#include "platform/controls/packed_color.h"

namespace keyfade {

class StyledButton : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "StyledButton")
  Q_PROPERTY(QString Caption READ caption WRITE setCaption)
  Q_PROPERTY(QFont Font READ storedFont WRITE setStoredFont)
  Q_PROPERTY(bool Borderless READ borderless WRITE setBorderless)
  Q_PROPERTY(double Gradient READ gradient WRITE setGradient)
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
  Q_PROPERTY(int Highlight READ highlight WRITE setHighlight)
  Q_PROPERTY(int Shadow READ shadow WRITE setShadow)
  Q_PROPERTY(QString Tag READ tag WRITE setTag)

 public:
  explicit StyledButton(QWidget* parent = nullptr);

  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  QFont storedFont() const { return font_; }
  void setStoredFont(const QFont& font);
  bool borderless() const { return borderless_; }
  void setBorderless(bool borderless);
  double gradient() const { return gradient_; }
  void setGradient(double gradient);
  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  int highlight() const { return highlight_; }
  void setHighlight(int packed);
  int shadow() const { return shadow_; }
  void setShadow(int packed);
  QString tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }

  Q_INVOKABLE void Refresh();

 signals:
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString caption_;
  QFont font_;
  bool borderless_ = false;
  double gradient_ = 1.0;
  int backColor_ = kPackedSilver;
  int highlight_ = kPackedLightGrey;
  int shadow_ = kPackedNearBlack;
  QString tag_;
  bool pressed_ = false;  // a left press inside, not yet released
  bool down_ = false;     // drawn pressed: pressed_ and the pointer inside
};

}  // namespace keyfade
