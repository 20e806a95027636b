// The controls of filter windows and member access by name.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "platform/controls/check_box.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/file_list_box.h"
#include "platform/controls/filter_window.h"
#include "platform/controls/frame.h"
#include "platform/controls/image_box.h"
#include "platform/controls/label.h"
#include "platform/controls/line.h"
#include "platform/controls/list_box.h"
#include "platform/controls/member_access.h"
#include "platform/controls/picture_box.h"
#include "platform/controls/styled_button.h"
#include "platform/controls/styled_slider.h"
#include "platform/controls/text_box.h"
#include "platform/failure.h"

using namespace keyfade;

namespace {

// The failure number a call throws, or 0 when it succeeds.
int FailureOf(const std::function<void()>& call) {
  // Only a Failure becomes a number; an exception of another type leaves this function.
  try {
    call();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

// The names are those used in the data tables. An unknown one gives null, which the test then
// dereferences, so a new kind in a table needs a line here too.
std::unique_ptr<QObject> MakeControl(const QString& kind) {
  if (kind == "window") return std::make_unique<FilterWindow>();
  if (kind == "button") return std::make_unique<StyledButton>();
  if (kind == "slider") {
    auto slider = std::make_unique<StyledSlider>();
    // The limits come before the value because a value is checked against them. The rows whose
    // write is refused expect to read back exactly these three settings.
    slider->setMinText("1");
    slider->setMaxText("255");
    slider->setValue(128);
    return slider;
  }
  if (kind == "check") return std::make_unique<CheckBox>();
  if (kind == "combo") return std::make_unique<ComboBox>();
  if (kind == "label") return std::make_unique<Label>();
  if (kind == "picture") return std::make_unique<PictureBox>();
  if (kind == "image") return std::make_unique<ImageBox>();
  return nullptr;
}

// Sends a mouse event with explicit buttons held, as a drag delivers it.
void SendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // button is the one that changed and held the ones down after the event. A move therefore has
  // NoButton and shows a drag only through held, and a release no longer has the released button
  // in held.
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, modifiers);
  QApplication::sendEvent(widget, &event);
}

// A window that paints a picture through member access during its paint event.
class PaintingWindow : public FilterWindow {
 public:
  QImage picture;
  // Stays -1 until PaintForm has run, so a 0 proves that the call was made and succeeded.
  int failure = -1;

 protected:
  void PaintForm() override {
    // The failure is turned into a number here because Qt does not support exceptions thrown out
    // of an event handler.
    failure = FailureOf([&] { CallMemberWith(this, "PaintPicture", {picture, 3, 2}); });
  }
};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once for each row and takes its columns with QFETCH.
class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void styledControlsShowKeyboardFocus_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("button") << "button";
    QTest::newRow("slider") << "slider";
  }

  void styledControlsShowKeyboardFocus() {
    QFETCH(QString, kind);
    QWidget window;
    QLineEdit before(&window);  // where the focus starts
    QWidget* control = nullptr;
    if (kind == "button") {
      auto* button = new StyledButton(&window);
      button->setCaption("Ok");
      control = button;
    } else {
      control = new StyledSlider(&window);
    }
    control->setGeometry(0, 30, 80, 24);
    window.resize(100, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    before.setFocus(Qt::MouseFocusReason);
    // Taken while the line edit has the focus, as the reference for the comparisons that follow.
    const QImage plain = control->grab().toImage();
    // The reason passed along with the focus decides about the frame: the mouse gives none, the
    // Tab key does.
    control->setFocus(Qt::MouseFocusReason);
    QCOMPARE(control->grab().toImage(), plain);  // a click alone shows no frame
    before.setFocus(Qt::MouseFocusReason);
    // A real Tab press moves the focus to the next widget in the order of creation, which is the
    // control, and passes the Tab reason with it.
    QTest::keyClick(&before, Qt::Key_Tab);
    QVERIFY(control->hasFocus());
    const QImage focused = control->grab().toImage();
    QVERIFY(focused != plain);
    // The frame is inside the bevel, in the control's colours: the corners are untouched.
    QCOMPARE(focused.pixel(0, 0), plain.pixel(0, 0));
    QCOMPARE(focused.pixel(79, 23), plain.pixel(79, 23));
    // Losing the focus has to remove the frame without a trace, so the image must equal the
    // reference again.
    before.setFocus(Qt::TabFocusReason);
    QCOMPARE(control->grab().toImage(), plain);
  }

  void writesAreCheckedByName_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariant>("value");
    // failure is 0 for a write that must succeed. readBack is what the member must hold
    // afterwards, after a refused write too; an invalid QVariant skips that comparison.
    QTest::addColumn<int>("failure");
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("colour") << "button"
                            << "BackColor" << QVariant(255) << 0 << QVariant(255);
    QTest::newRow("colour from a half rounds to even")
        << "button"
        << "Highlight" << QVariant(2.5) << 0 << QVariant(2);
    QTest::newRow("gradient") << "button"
                              << "Gradient" << QVariant(1.2) << 0 << QVariant(1.2);
    QTest::newRow("borderless") << "button"
                                << "Borderless" << QVariant(true) << 0 << QVariant(true);
    QTest::newRow("tag") << "button"
                         << "Tag" << QVariant("Color") << 0 << QVariant("Color");
    QTest::newRow("slider value from text") << "slider"
                                            << "Value" << QVariant("200") << 0 << QVariant(200);
    // The next three rows expect 438, for a member that cannot be reached this way: it does not
    // exist, it belongs to Qt and not to the control, or it is read-only. The rows after them
    // expect 380, for a value that the member refuses.
    QTest::newRow("missing member") << "button"
                                    << "NoSuchMember" << QVariant(1) << 438 << QVariant();
    QTest::newRow("Qt's own property") << "button"
                                       << "visible" << QVariant(false) << 438 << QVariant();
    QTest::newRow("read-only member") << "window"
                                      << "ScaleWidth" << QVariant(5.0) << 438 << QVariant();
    // 12632256 is the BackColor of a new button, so the refused write has changed nothing.
    QTest::newRow("text for a colour")
        << "button"
        << "BackColor" << QVariant("red") << 380 << QVariant(12632256);
    // The lower 32 bits of 2 to the 40th are all 0. A value cut to size instead of refused would
    // read back as 0.
    QTest::newRow("colour beyond 32 bits")
        << "button"
        << "BackColor" << QVariant(qlonglong(1) << 40) << 380 << QVariant(12632256);
    QTest::newRow("text for a gradient") << "button"
                                         << "Gradient" << QVariant("steep") << 380 << QVariant(1.0);
    // A value above Max is refused and not moved to the limit, so 128 stays and does not become
    // 255.
    QTest::newRow("slider value beyond max") << "slider"
                                             << "Value" << QVariant(300) << 380 << QVariant(128);
    // Min is held as text, which is why the old value reads back as a string.
    QTest::newRow("slider min not a number") << "slider"
                                             << "Min" << QVariant("one") << 380 << QVariant("1");
    // The largest signed 16-bit number is 32767.
    QTest::newRow("slider max beyond 16 bits")
        << "slider"
        << "Max" << QVariant("40000") << 380 << QVariant("255");
    // A check box takes 0, 1 and 2, the last being grayed; 3 is the first value beyond them.
    QTest::newRow("check value 3") << "check"
                                   << "Value" << QVariant(3) << 380 << QVariant(0);
    QTest::newRow("image picture from a number") << "image"
                                                 << "Picture" << QVariant(7) << 380 << QVariant();
  }
  void writesAreCheckedByName() {
    QFETCH(QString, kind);
    QFETCH(QString, member);
    QFETCH(QVariant, value);
    QFETCH(int, failure);
    QFETCH(QVariant, readBack);
    auto control = MakeControl(kind);
    const QByteArray name = member.toLatin1();
    QCOMPARE(FailureOf([&] { SetMember(control.get(), name.constData(), value); }), failure);
    // QObject::setProperty stores an unknown name as a dynamic property without complaint. An
    // empty list shows that a misspelt member was refused and not kept that way.
    QVERIFY(control->dynamicPropertyNames().isEmpty());
    if (readBack.isValid()) QCOMPARE(GetMember(control.get(), name.constData()), readBack);
  }

  void readsAndCallsOfMissingMembersFail() {
    StyledButton button;
    QCOMPARE(FailureOf([&] { GetMember(&button, "Nothing"); }), 438);
    // font here and deleteLater below do exist, in Qt's base classes, yet they must stay out of
    // reach: a lookup by name that found them would let Qt's own members pass for the control's.
    QCOMPARE(FailureOf([&] { GetMember(&button, "font"); }), 438);
    QCOMPARE(FailureOf([&] { CallMember(&button, "Nothing"); }), 438);
    QCOMPARE(FailureOf([&] { CallMember(&button, "deleteLater"); }), 438);
    QCOMPARE(FailureOf([&] { CallMember(&button, "Refresh"); }), 0);
    // No object at all is answered like a missing member.
    QCOMPARE(FailureOf([&] { GetMember(nullptr, "BackColor"); }), 438);
    QVERIFY(button.dynamicPropertyNames().isEmpty());
  }

  void everyControlReportsItsKind() {
    // Each control is a temporary that lives to the end of its statement, long enough for KindOf
    // to look at it. CheckBox and Frame share one kind, so the kind alone cannot tell them apart.
    QCOMPARE(KindOf(std::make_unique<CheckBox>().get()), ControlKind::CheckBoxOrFrame);
    QCOMPARE(KindOf(std::make_unique<Frame>().get()), ControlKind::CheckBoxOrFrame);
    QCOMPARE(KindOf(std::make_unique<TextBox>().get()), ControlKind::TextBox);
    QCOMPARE(KindOf(std::make_unique<ComboBox>().get()), ControlKind::ComboBox);
    QCOMPARE(KindOf(std::make_unique<Label>().get()), ControlKind::Label);
    QCOMPARE(KindOf(std::make_unique<StyledButton>().get()), ControlKind::StyledButton);
    QCOMPARE(KindOf(std::make_unique<StyledSlider>().get()), ControlKind::StyledSlider);
    QCOMPARE(KindOf(std::make_unique<FileListBox>().get()), ControlKind::FileListBox);
    QCOMPARE(KindOf(std::make_unique<ListBox>().get()), ControlKind::ListBox);
    // These controls and the window itself report None, the same answer as for a null pointer.
    QCOMPARE(KindOf(std::make_unique<PictureBox>().get()), ControlKind::None);
    QCOMPARE(KindOf(std::make_unique<ImageBox>().get()), ControlKind::None);
    QCOMPARE(KindOf(std::make_unique<Line>().get()), ControlKind::None);
    QCOMPARE(KindOf(std::make_unique<FilterWindow>().get()), ControlKind::None);
    QCOMPARE(KindOf(nullptr), ControlKind::None);
  }

  void theWindowListsItsControlsInOrder() {
    FilterWindow window;
    auto* label = window.AddControl<Label>("Label1");
    auto* button = window.AddControl<StyledButton>("sk_button1");
    auto* check = window.AddControl<CheckBox>("Check1");
    QCOMPARE(ControlsOf(&window), (QList<QObject*>{label, button, check}));
    QCOMPARE(button->objectName(), QString("sk_button1"));
    QWidget plain;
    // A widget that is no filter window fails here and does not pass for a window with an empty
    // list.
    QCOMPARE(FailureOf([&] { ControlsOf(&plain); }), 438);
  }

  void paintPictureNeedsAPaintEvent() {
    PaintingWindow window;
    window.resize(20, 10);
    // Red is in the lowest byte of a packed colour, so 0x0000FF is red here, whereas QColor(0, 0,
    // 255) below is blue.
    window.setBackColor(0x0000FF);  // red
    QImage blue(2, 2, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    QCOMPARE(FailureOf([&] { CallMemberWith(&window, "PaintPicture", {blue, 0, 0}); }), 380);

    window.picture = blue;
    // grab renders the window at once and so runs PaintForm before it returns; the window need not
    // be shown.
    const QImage painted = window.grab().toImage();
    QCOMPARE(window.failure, 0);
    // The 2 x 2 picture is placed at (3, 2) and covers x 3 to 4 and y 2 to 3. The pixel at (5, 2)
    // is the first to its right and keeps the back colour.
    QCOMPARE(painted.pixelColor(3, 2), QColor(0, 0, 255));
    QCOMPARE(painted.pixelColor(4, 3), QColor(0, 0, 255));
    QCOMPARE(painted.pixelColor(5, 2), QColor(255, 0, 0));
    QCOMPARE(window.isPainting(), false);

    window.picture = QImage();
    window.grab();
    QCOMPARE(window.failure, 481);
    // This call is outside a paint event as well, which alone gave 380 above. The 13 shows that
    // the argument's type is checked before that.
    QCOMPARE(FailureOf([&] { CallMemberWith(&window, "PaintPicture", {"text", 0, 0}); }), 13);
  }

  void windowMembersByName() {
    FilterWindow window;
    window.resize(453, 247);
    QCOMPARE(GetMember(&window, "ScaleWidth").toDouble(), 453.0);
    QCOMPARE(GetMember(&window, "ScaleHeight").toDouble(), 247.0);
    // The window has not been shown yet.
    QCOMPARE(GetMember(&window, "Visible").toBool(), false);
    SetMember(&window, "BackColor", 10392975);
    QCOMPARE(window.backColor(), 10392975);
  }

  void sliderRaisesScrollOnlyForUserMoves() {
    StyledSlider slider;
    slider.setMinText("1");
    slider.setMaxText("255");
    slider.setValue(128);
    slider.resize(110, 19);
    QStringList events;
    connect(&slider, &StyledSlider::Scroll, this, [&] { events << "Scroll"; });
    connect(&slider, &StyledSlider::Change, this, [&] { events << "Change"; });

    // A write by the program raises Change alone; Scroll is kept for moves made by the user.
    SetMember(&slider, "Value", 100);
    QCOMPARE(events, QStringList{"Change"});
    events.clear();
    SetMember(&slider, "Value", 100);  // unchanged: nothing
    QTest::keyClick(&slider, Qt::Key_Right);
    QCOMPARE(slider.value(), 101);
    QTest::keyClick(&slider, Qt::Key_End);
    QCOMPARE(slider.value(), 255);
    QTest::keyClick(&slider, Qt::Key_End);  // already there: nothing
    // Two moves, to 101 and to 255, each raise Scroll first and then Change.
    QCOMPARE(events, (QStringList{"Scroll", "Change", "Scroll", "Change"}));

    events.clear();
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(1, 9));  // the left end of the track
    QCOMPARE(slider.value(), 1);
    SendMouse(&slider, QEvent::MouseButtonPress, QPointF(55, 9), Qt::LeftButton, Qt::LeftButton);
    // The pointer is far beyond the slider's 110 pixels. The drag goes on there, and the value
    // stops at the maximum.
    SendMouse(&slider, QEvent::MouseMove, QPointF(500, 9), Qt::NoButton, Qt::LeftButton);
    SendMouse(&slider, QEvent::MouseButtonRelease, QPointF(500, 9), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(slider.value(), 255);
    // Three changes of value raise two events each: the click at the left end, the press near the
    // middle and the drag to the right. The releases raise none.
    QCOMPARE(events.size(), 6);

    events.clear();
    // A wheel notch is 120 units, so -240 is two notches down and takes 255 to 253. Both steps
    // come in one event and are reported once.
    QWheelEvent wheel(QPointF(5, 5), slider.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
    QCOMPARE(slider.value(), 253);
    QCOMPARE(events, (QStringList{"Scroll", "Change"}));
  }

  void sliderDrawsItsBarInForeColorOverTheTrack() {
    StyledSlider slider;
    slider.resize(110, 19);
    slider.setMinText("1");
    slider.setMaxText("255");
    // 128 is exactly halfway, as (128 - 1) / (255 - 1) is 0.5. The bevel takes one pixel on each
    // side of the 110, and half of the remaining 108 is a bar of 54 pixels, from x 1 to 54.
    slider.setValue(128);
    slider.setBackColor(0x0000FF);  // red track
    slider.setForeColor(0x00FF00);  // green bar
    slider.setHighlight(0xFFFFFF);
    slider.setShadow(0);
    QImage shown = slider.grab().toImage();
    QCOMPARE(shown.pixelColor(5, 9), QColor(0, 255, 0));
    QCOMPARE(shown.pixelColor(53, 9), QColor(0, 255, 0));  // half of the 108 inner pixels
    QCOMPARE(shown.pixelColor(56, 9), QColor(255, 0, 0));
    QCOMPARE(shown.pixelColor(0, 0), QColor(0, 0, 0));           // sunken: shadow top left
    QCOMPARE(shown.pixelColor(109, 18), QColor(255, 255, 255));  // highlight bottom right
    slider.setValue(1);
    shown = slider.grab().toImage();
    QCOMPARE(shown.pixelColor(1, 9), QColor(255, 0, 0));  // no bar at the minimum
  }

  void checkBoxClickComesFromTheUserOnly() {
    CheckBox box;
    box.resize(13, 13);
    // A spy records from its construction on, so it has to exist before the writes that must raise
    // nothing.
    QSignalSpy clicks(&box, &CheckBox::Click);
    box.setValue(1);
    box.setValue(2);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(box.value(), 2);
    // Three clicks take the value from 2 to 1, then 0, then 1.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(box.value(), 1);  // a click on a grayed box checks it
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(box.value(), 0);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(box.value(), 1);  // never back to grayed
  }

  void comboBoxClickComesFromAChoiceOnly() {
    ComboBox combo;
    combo.addItems({"RGB difference", "HSV difference"});
    combo.setEditText("RGB difference");
    QSignalSpy clicks(&combo, &ComboBox::Click);
    QVERIFY(combo.lineEdit());
    // A completer could turn the typed text into that of an item.
    QVERIFY(!combo.completer());
    combo.lineEdit()->clear();
    QTest::keyClicks(combo.lineEdit(), "V difference");
    // By default an editable QComboBox adds the typed text to its list on Return; the count below
    // shows that this one does not.
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(combo.count(), 2);  // typed text is never added to the list
    QCOMPARE(GetMember(&combo, "Text").toString(), QString("V difference"));
    combo.lineEdit()->setText("HSV difference");  // the text of an item, then Return
    // A plain QComboBox takes Return on a matching text as a choice of that item. Here it must not
    // raise Click.
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    QTest::keyClick(&combo, Qt::Key_Down);  // the arrow keys choose from the list
    QCOMPARE(clicks.count(), 1);

    // Choosing from the open list emits activated, which is raised by hand here to do without the
    // popup.
    emit combo.activated(1);
    QCOMPARE(clicks.count(), 2);
  }

  void aLongCaptionIsCondensedToFit() {
    FilterWindow window;
    auto* label = window.AddControl<Label>("Label10");
    label->resize(60, 15);
    SetMember(label, "Caption", "Non-linear tolerance");
    // A stretch below 100 narrows the letters. The point size checked below stays the same, so the
    // caption loses width but no height.
    QVERIFY(label->font().stretch() < 100);
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 60);
    QCOMPARE(label->font().pointSizeF(), 8.25);
    // The fit is worked out anew for each caption: a short one gets its normal width back after a
    // long one.
    SetMember(label, "Caption", "Ok");
    QCOMPARE(label->font().stretch(), int(QFont::Unstretched));
  }

  void imageBoxTakesThePicturesSizeAndStaysHidden() {
    FilterWindow window;
    auto* image = window.AddControl<ImageBox>("Image1");
    image->setGeometry(462, 230, 129, 113);
    window.show();
    // The holder stays hidden even when it is told to show itself.
    image->setVisible(true);
    QVERIFY(!image->isVisible());
    // A null picture leaves the size as it was laid out; only a real one, as below, brings its own
    // size.
    SetMember(image, "Picture", QImage());
    QCOMPARE(QSize(GetMember(image, "Width").toInt(), GetMember(image, "Height").toInt()),
             QSize(129, 113));
    QVERIFY(!image->hasPicture());
    SetMember(image, "Picture", QImage(100, 40, QImage::Format_RGB32));
    QCOMPARE(image->size(), QSize(100, 40));
    QVERIFY(image->hasPicture());
  }

  void pictureBoxKeepsItsDrawing() {
    PictureBox box;
    box.resize(4, 3);
    // The back colour is set after this point is drawn. The drawn pixel must survive that, while
    // the pixels never drawn take the new colour.
    CallMemberWith(&box, "PSet", {1, 2, 0x0000FF});
    box.PSet(9, 9, 0xFFFFFF);                // outside: nothing
    SetMember(&box, "BackColor", 0xFF0000);  // blue
    const QImage shown = box.grab().toImage();
    QCOMPARE(shown.pixelColor(1, 2), QColor(255, 0, 0));
    QCOMPARE(shown.pixelColor(0, 0), QColor(0, 0, 255));
    QCOMPARE(box.image().pixelColor(1, 2), QColor(255, 0, 0));
  }

  void pictureBoxMouseEventsCarryTheButtonMask() {
    PictureBox box;
    box.resize(240, 210);
    QSignalSpy downs(&box, &PictureBox::MouseDown);
    QSignalSpy moves(&box, &PictureBox::MouseMove);
    SendMouse(&box, QEvent::MouseButtonPress, QPointF(3, 4), Qt::RightButton, Qt::RightButton,
              Qt::ShiftModifier);
    SendMouse(&box, QEvent::MouseButtonPress, QPointF(3, 4), Qt::MiddleButton,
              Qt::RightButton | Qt::MiddleButton);
    // The position lies outside the box, left of it and below its 210 pixels, and is passed on
    // neither clipped nor rounded.
    SendMouse(&box, QEvent::MouseMove, QPointF(-7.5, 300), Qt::NoButton,
              Qt::LeftButton | Qt::MiddleButton);
    SendMouse(&box, QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton);
    QCOMPARE(downs.count(), 2);
    // A press reports the one button that changed: 2 for the right, then 4 for the middle although
    // the right is still held. A move reports the sum of those held, so left 1 and middle 4 give
    // 5. The second value is 1 for Shift.
    QCOMPARE(downs[0], (QVariantList{2, 1, 3.0f, 4.0f}));
    QCOMPARE(downs[1][0].toInt(), 4);
    QCOMPARE(moves.count(), 2);
    QCOMPARE(moves[0], (QVariantList{5, 0, -7.5f, 300.0f}));
    QCOMPARE(moves[1][0].toInt(), 0);
  }

  void styledButtonDrawsAndClicks() {
    StyledButton button;
    button.resize(60, 21);
    button.setGradient(1.2);
    button.setBackColor(0x808080);
    QSignalSpy clicks(&button, &StyledButton::Click);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(clicks.count(), 1);
    SendMouse(&button, QEvent::MouseButtonPress, QPointF(30, 10), Qt::LeftButton, Qt::LeftButton);
    // The button is 60 pixels wide, so x = 90 is outside it.
    SendMouse(&button, QEvent::MouseMove, QPointF(90, 10), Qt::NoButton, Qt::LeftButton);
    SendMouse(&button, QEvent::MouseButtonRelease, QPointF(90, 10), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(clicks.count(), 1);  // released outside: no click

    const QImage bordered = button.grab().toImage();
    QCOMPARE(bordered.pixelColor(0, 0), QColor(224, 224, 224));  // Highlight, top left
    QCOMPARE(bordered.pixelColor(59, 20), QColor(32, 32, 32));   // Shadow, bottom right
    // The back colour is a grey with equal channels, so red alone is enough to compare brightness;
    // the face must be lighter near the top than near the bottom.
    QVERIFY(bordered.pixelColor(30, 2).red() > bordered.pixelColor(30, 18).red());  // gradient
    button.setBorderless(true);
    const QImage flat = button.grab().toImage();
    QVERIFY(flat.pixelColor(0, 0) != QColor(224, 224, 224));
  }
};

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
