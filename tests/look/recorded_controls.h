#pragma once
// Controls of the filter that note every member access by name in one shared log:
// "<objectName>.<Member>=<value>" for a write, "<objectName>.Tag?" for a read of Tag and
// "<objectName>.Refresh()" for a call. Members listed in `failing` refuse (the write or
// call fails through member access) after being noted.

#include <QMetaProperty>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "platform/controls/member_access.h"
#include "platform/controls/styled_button.h"
#include "platform/controls/styled_slider.h"
#include "platform/failure.h"

namespace keyfade {

QStringList& MemberLog();

// Property reads and writes by name reach an object through its virtual qt_metacall, so
// overriding it sees them without changing the class's members.
template <class Base>
class Recorded : public Base {
 public:
  explicit Recorded(QWidget* parent = nullptr) : Base(parent) {}
  QSet<QByteArray> failing;

  int qt_metacall(QMetaObject::Call call, int id, void** argv) override {
    if (call == QMetaObject::WriteProperty || call == QMetaObject::ReadProperty) {
      const QMetaProperty property = this->metaObject()->property(id);
      const QByteArray name = property.name();
      if (call == QMetaObject::WriteProperty) {
        Note(name + '=' + QVariant(property.metaType(), argv[0]).toString().toUtf8());
      } else if (name == "Tag") {
        Note("Tag?");
      }
      if (failing.contains(name)) {
        RaiseMemberFailure(Failure(failure::kInvalidProperty, QStringLiteral("refused")));
        return -1;
      }
    }
    return Base::qt_metacall(call, id, argv);
  }

 protected:
  void Note(const QByteArray& what) {
    MemberLog().append(this->objectName() + u'.' + QString::fromUtf8(what));
  }
};

// Method calls by name go straight to the class's static dispatch, so Refresh is
// declared again here to be seen.
class RecordedButton : public Recorded<StyledButton> {
  Q_OBJECT
 public:
  using Recorded::Recorded;
  Q_INVOKABLE void Refresh();
};

class RecordedSlider : public Recorded<StyledSlider> {
  Q_OBJECT
 public:
  using Recorded::Recorded;
  Q_INVOKABLE void Refresh();
};

// A styled button of another make that has only BackColor and Refresh: no Tag, no bevel,
// no Gradient, no Borderless.
class BareButton : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ControlKind", "StyledButton")
  Q_PROPERTY(int BackColor READ backColor WRITE setBackColor)
 public:
  explicit BareButton(QWidget* parent = nullptr) : QWidget(parent) {}
  int backColor() const { return backColor_; }
  void setBackColor(int packed);
  Q_INVOKABLE void Refresh();

 private:
  int backColor_ = 0;
};

}  // namespace keyfade
