// Picking, the control events, the keying pass, Ok, Cancel and closing.
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <random>

#include "hostlink/module1.h"
#include "platform/controls/check_box.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/label.h"
#include "platform/controls/member_access.h"
#include "platform/controls/picture_box.h"
#include "platform/controls/styled_button.h"
#include "platform/controls/styled_slider.h"
#include "platform/memfd_plane.h"
#include "tests/panel/panel_fixture.h"

using namespace keyfade;

namespace {

// The host calls of one keying pass, in order. Comparing memberNames() with this list, or with
// repeats of it, checks the number of passes and the order inside them at once.
const QStringList kPass{"Pim_Setabuffer", "pim_initmarquee", "Pim_Refresh"};

// Delivers the event synchronously, so the panel's reaction is complete on return. Unlike QTest's
// mouse functions it takes fractional positions. For a move, button is NoButton and only held
// tells whether something is pressed.
void SendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

PassSettings Settings(KeyType type, KeyColor key, int slider, bool curve) {
  PassSettings settings;
  settings.type = type;
  settings.key = key;
  // The factor runs against the slider: the opening position 128 gives 127, and 38 gives 217.
  settings.toleranceFactor = 255 - slider;
  settings.curve = curve;
  return settings;
}

// Reads the key from the module-wide state, where a pick leaves it. A freshly started fixture has
// 0, 0, 0.
KeyColor KeyNow() { return {module1().KeyR, module1().KeyG, module1().KeyB}; }

// Copies the bytes out, so the result keeps its value when a later pass writes into the plane.
std::vector<std::uint8_t> Bytes(const ChannelPlane& plane) {
  return std::vector<std::uint8_t>(plane.data(), plane.data() + plane.size());
}

}  // namespace

// Drives the panel through its widgets and checks what reaches the fake host. Qt Test runs each
// private slot as a test, and a slot ending in _data supplies the rows for the slot of the same
// name. Each test, and each row, makes its own fixture, because key, planes and host link are
// module-wide and must start afresh.
class PanelInteractionTest : public QObject {
  Q_OBJECT

 private slots:
  void moveWithoutAButtonDoesNothing() {
    PanelFixture f;
    f.Start(GradientImage(120, 104));
    auto* swatch = f.control<StyledButton>("sk_button3");
    // Remembered before the move, since the swatch must keep whatever colour it opened with.
    const int swatchColour = swatch->backColor();
    SendMouse(f.control<PictureBox>("Picture1"), QEvent::MouseMove, {50, 50}, Qt::NoButton,
              Qt::NoButton);
    QVERIFY(f.host().calls().empty());
    QCOMPARE(KeyNow().red + KeyNow().green + KeyNow().blue, 0);
    QCOMPARE(swatch->backColor(), swatchColour);
  }

  // For this image two widget units make one image pixel. Positions are halved, with halves going
  // to the even neighbour, and then held inside the image: x 1 gives 0.5 and picks 0, x 3 gives
  // 1.5 and picks 2, y 105 gives 52.5 and picks 52. Positions far outside pick the nearest edge
  // pixel, here at most column 120 and row 104.
  void picking_data() {
    QTest::addColumn<int>("button");  // Qt::MouseButton
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QPoint>("picked");
    QTest::newRow("top-left, left button") << int(Qt::LeftButton) << QPointF(0, 0) << QPoint(0, 0);
    QTest::newRow("right button") << int(Qt::RightButton) << QPointF(120, 105) << QPoint(60, 52);
    QTest::newRow("middle button") << int(Qt::MiddleButton) << QPointF(60, 21) << QPoint(30, 10);
    QTest::newRow("x 1 rounds to even 0") << int(Qt::LeftButton) << QPointF(1, 0) << QPoint(0, 0);
    QTest::newRow("x 3 rounds to even 2") << int(Qt::LeftButton) << QPointF(3, 0) << QPoint(2, 0);
    QTest::newRow("right and bottom edges")
        << int(Qt::LeftButton) << QPointF(239.9, 209.9) << QPoint(120, 104);
    QTest::newRow("beyond right and bottom")
        << int(Qt::LeftButton) << QPointF(900, 5000) << QPoint(120, 104);
    QTest::newRow("beyond left and top")
        << int(Qt::LeftButton) << QPointF(-30, -1e9) << QPoint(0, 0);
  }
  void picking() {
    QFETCH(int, button);
    QFETCH(QPointF, at);
    QFETCH(QPoint, picked);
    PanelFixture f;
    f.Start(GradientImage(120, 104));
    SendMouse(f.control<PictureBox>("Picture1"), QEvent::MouseButtonPress, at,
              Qt::MouseButton(button), Qt::MouseButton(button));
    // The gradient makes the key spell out the picked pixel: red is its column and green its row.
    // Both bounds are below 256, so neither value wraps and each pixel has a colour of its own.
    const KeyColor key{picked.x(), picked.y(), 7};
    QCOMPARE(KeyNow().red, key.red);
    QCOMPARE(KeyNow().green, key.green);
    QCOMPARE(KeyNow().blue, key.blue);
    // The swatch colour is packed with red in the lowest byte. Pixel (60, 52) gives 60 + 13312 +
    // 458752 = 472124.
    QCOMPARE(f.control<StyledButton>("sk_button3")->backColor(),
             key.red + 256 * key.green + 65536 * key.blue);
    QCOMPARE(f.host().memberNames(), kPass);
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, key, 128, false)));
  }

  void everyMoveWithAButtonRunsAPass() {
    PanelFixture f;
    f.Start(GradientImage(120, 104));
    auto* picture = f.control<PictureBox>("Picture1");
    SendMouse(picture, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    // 10, 10.2 and 10.4 all halve to about 5, so the picked pixel stays the same. A pass must run
    // all the same, as moves are not filtered by whether the key changed.
    SendMouse(picture, QEvent::MouseMove, {10.2f, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(picture, QEvent::MouseMove, {10.4f, 10}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(f.host().memberNames(), kPass + kPass + kPass);
    SendMouse(picture, QEvent::MouseButtonRelease, {10.4f, 10}, Qt::LeftButton, Qt::NoButton);
    // Three passes of three calls make nine, the same count as before the release.
    QCOMPARE(f.host().calls().size(), std::size_t{9});  // releasing does nothing
  }

  void pickingAnEmptyImageKeepsTheKeyAndStillSends() {
    PanelFixture f;
    // A last column of -1 leaves no pixels, so there is no colour to pick. The pass still makes
    // its three calls, with an alpha plane of zero bytes.
    f.Start(GradientImage(-1, 3));
    SendMouse(f.control<PictureBox>("Picture1"), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton,
              Qt::LeftButton);
    QCOMPARE(KeyNow().red + KeyNow().green + KeyNow().blue, 0);
    QCOMPARE(f.host().memberNames(), kPass);
    QVERIFY(f.host().LastSent("Pim_Setabuffer").empty());
  }

  void choosingAKeyTypeRunsAPassWithIt() {
    PanelFixture f;
    f.Start(RandomImage(13, 6, 1));
    auto* combo = f.control<ComboBox>("Combo1");
    // Indexed by the row of the combo box, so the order here must match the order of its entries.
    const KeyType types[] = {KeyType::RgbDifference, KeyType::HsvDifference, KeyType::HDifference,
                             KeyType::SDifference, KeyType::VDifference};
    // Starts at 4 rather than 0, so the first round already leaves the type shown at opening.
    for (int i : {4, 1, 2, 3, 0, 0}) {  // the last chooses the type already shown
      f.host().ClearCalls();
      combo->setCurrentIndex(i);
      // Qt emits activated only for a choice made by the user, not for setCurrentIndex(), so the
      // test emits it after setting the index.
      emit combo->activated(i);
      QCOMPARE(f.host().memberNames(), kPass);
      QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
              f.ExpectedAlpha(Settings(types[i], {}, 128, false)));
    }
  }

  // Typing into the box runs no pass by itself. The text is read when a pass starts, so DoChange()
  // picks up whatever stands there at that moment. The comparison is exact, case included.
  void typedTextIsUsedByTheNextPass() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 2));
    auto* combo = f.control<ComboBox>("Combo1");
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), "V difference");
    QVERIFY(f.host().calls().empty());
    f.panel().DoChange();
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::VDifference, {}, 128, false)));

    combo->lineEdit()->setText("v difference");  // no exact match: RGB difference
    f.panel().DoChange();
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, false)));
  }

  void theCurveBoxAndItsLabel() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 3));
    auto* check = f.control<CheckBox>("Check1");
    auto* label = f.control<Label>("Label10");
    // Clicking the label switches the box for the user. Setting the box and reacting to the click
    // must not each run a pass, hence a single kPass for the click.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(check->value(), 1);
    QCOMPARE(f.host().memberNames(), kPass);  // one pass, with the switched state
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, true)));
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(check->value(), 0);
    QCOMPARE(f.host().memberNames(), kPass + kPass);
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, false)));

    // The box is off again here, so the direct click below turns it on and gives one pass, just as
    // the label does.
    f.host().ClearCalls();
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(f.host().memberNames(), kPass);
    check->setValue(2);  // grayed, from code: no pass, and the curve stays off
    QCOMPARE(f.host().memberNames(), kPass);
    // Runs a pass by hand to see how value 2 is taken: the curve is applied for 1, but not for 0
    // or 2.
    f.panel().Check1_Click();
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, false)));
  }

  // The host calls the panel while the filter waits on the pass's own Pim_Setabuffer. A
  // keyfade pass asked for then runs once, after the pass's calls, with the settings as
  // they stand then; the plane being sent is not touched meanwhile.
  void hostCallsDuringAPass_data() {
    // passes is the total, the interrupted pass included. It is 2 as soon as one nested call asks
    // for a pass, however many do, and 1 when none does.
    QTest::addColumn<QStringList>("nested");
    QTest::addColumn<int>("passes");
    QTest::newRow("DoChange") << QStringList{"DoChange"} << 2;
    QTest::newRow("three DoChange: the latest wins")
        << QStringList{"DoChange", "DoChange", "DoChange"} << 2;
    QTest::newRow("Check1_Click") << QStringList{"Check1_Click"} << 2;
    QTest::newRow("PrefsCallback, no pass") << QStringList{"PrefsCallback"} << 1;
    QTest::newRow("PrefsCallback and DoChange") << QStringList{"PrefsCallback", "DoChange"} << 2;
    QTest::newRow("doscale and HProp1_Change, no pass")
        << QStringList{"doscale", "HProp1_Change"} << 1;
  }
  void hostCallsDuringAPass() {
    QFETCH(QStringList, nested);
    QFETCH(int, passes);
    PanelFixture f;
    f.Start(RandomImage(9, 4, 11));
    auto* check = f.control<CheckBox>("Check1");
    // Counts host calls in progress. If a nested request ran its pass at once, its first call
    // would start inside the outer one and deepest would reach 2.
    int depth = 0, deepest = 0;
    bool planeKept = true;
    f.host().whileCalled = [&](const QString& member) {
      deepest = std::max(deepest, ++depth);
      // Acts only in the first call of the first pass. Without the size check the follow-up pass
      // would ask for another one from its own Pim_Setabuffer, and so on without end.
      if (member == "Pim_Setabuffer" && f.host().calls().size() == 1) {
        // Setting the value from code runs no pass, so only the nested calls below can ask for
        // one.
        check->setValue(1);  // the newest settings
        for (const QString& op : nested) {
          if (op == "DoChange") f.panel().DoChange();
          if (op == "Check1_Click") f.panel().Check1_Click();
          if (op == "PrefsCallback") f.panel().PrefsCallback(&f.panel());
          if (op == "doscale") f.panel().doscale();
          if (op == "HProp1_Change") f.panel().HProp1_Change();
        }
        // Compared while the call is still open, which is when a write by a nested request would
        // alter the bytes being sent.
        planeKept = Bytes(module1().PlaneA) == f.host().calls().front().plane;
      }
      --depth;
    };
    f.panel().DoChange();
    QCOMPARE(deepest, 1);
    QVERIFY(planeKept);
    QStringList expected;
    for (int n = 0; n < passes; ++n) expected += kPass;
    QCOMPARE(f.host().memberNames(), expected);
    // The first pass had read its settings before the box was switched, so its plane is keyed with
    // the curve off.
    QVERIFY(f.host().calls().front().plane ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, false)));
    // With two passes the last plane comes from the second and shows the curve. With one pass it
    // is still the first plane, without it.
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, passes == 2)));
    // The panel takes passes again once these have ended.
    f.host().whileCalled = {};
    f.host().ClearCalls();
    f.panel().DoChange();
    QCOMPARE(f.host().memberNames(), kPass);
  }

  // Cancel's planes are the last word: a pass asked for during its calls is dropped.
  void aPassAskedForDuringCancelIsDropped() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 12));
    f.host().whileCalled = [&](const QString& member) {
      // Asks for a pass during the first and the last plane that Cancel sends. Were either request
      // kept, a further kPass would follow the six calls expected below.
      if (member == "Pim_SetRbuffer" || member == "Pim_Setabuffer") f.panel().DoChange();
    };
    QTest::mouseClick(f.control<StyledButton>("sk_button2"), Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(f.host().memberNames(),
             (QStringList{"Pim_SetRbuffer", "Pim_SetGbuffer", "Pim_SetBbuffer", "Pim_Setabuffer",
                          "pim_initmarquee", "Pim_Refresh"}));
    QVERIFY(f.host().LastSent("Pim_Setabuffer") == f.image().a);
    QVERIFY(f.panel().isUnloaded());
  }

  // Start-up leaves an alpha plane that the host sealed against writing read-only: the
  // first pass writes into memory of its own and leaves the host's file as it was.
  void aPassOverTheHostsReadOnlyAlphaWritesIntoMemoryOfItsOwn() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 14));
    Module1& m = module1();
    // Stands in for the host's side: a sealed memfd with the same alpha bytes, received twice.
    // m.PlaneA is the panel's view of it and hosts is a second view, kept to see at the end
    // whether the file changed.
    const int hostFd = SealedCopyOf(m.PlaneA);
    m.PlaneA = ReceivePlane(m.PlaneA.columns(), m.PlaneA.rows(), hostFd);
    const ChannelPlane hosts = ReceivePlane(m.PlaneA.columns(), m.PlaneA.rows(), hostFd);
    // Both planes are still read after this, so neither may depend on this descriptor staying
    // open.
    close(hostFd);
    QVERIFY(IsReadOnlyPlane(m.PlaneA));
    f.panel().DoChange();
    QCOMPARE(f.host().memberNames(), kPass);
    const std::vector<std::uint8_t> keyed =
        f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, false));
    // Makes sure that keying changes this image at all. If it did not, the last check could not
    // tell an untouched file from an overwritten one.
    QVERIFY(keyed != f.image().a);
    QVERIFY(f.host().LastSent("Pim_Setabuffer") == keyed);
    QVERIFY(!IsReadOnlyPlane(m.PlaneA));
    QVERIFY(MemfdOf(m.PlaneA) >= 0);
    QVERIFY(Bytes(m.PlaneA) == keyed);
    QVERIFY(Bytes(hosts) == f.image().a);
  }

  // A Pim_Setabuffer that failed (it may have timed out with the host still reading the
  // memory) leaves that memory alone: the next pass writes into a fresh copy.
  void aPlaneWhoseSendingFailedIsNotWrittenAgain() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 13));
    ChannelPlane own = NewMemfdPlane(module1().PlaneA.columns(), module1().PlaneA.rows());
    module1().PlaneA = std::move(own);  // as start-up leaves it: in a memfd of the filter's
    // The descriptor identifies the memory lent to the host. After the failed call the current
    // plane must sit in another memfd, yet hold the same keyed bytes, so that nothing computed is
    // lost.
    const int lent = MemfdOf(module1().PlaneA);
    QVERIFY(lent >= 0);
    f.host().FailMember("Pim_Setabuffer", Failure(failure::kCallTimedOut, "no answer"));
    f.panel().DoChange();
    QVERIFY(MemfdOf(module1().PlaneA) >= 0);
    QVERIFY(MemfdOf(module1().PlaneA) != lent);
    QVERIFY(Bytes(module1().PlaneA) ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, false)));
    // With the host answering again, the next pass must go through with its usual three calls.
    f.host().Heal("Pim_Setabuffer");
    f.host().ClearCalls();
    f.panel().DoChange();
    QCOMPARE(f.host().memberNames(), kPass);
  }

  // A double-click is press, release, double-click, release. On the label it is one click;
  // on the box the toolkit's own rule holds (each press a click); on the preview the second
  // press is an ordinary press.
  void doubleClicks_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("checked");
    QTest::addColumn<int>("passes");
    // The label switches the box once, giving 1 and one pass. The box itself is switched twice, so
    // it ends at 0 after two passes. The preview runs a pass per press and leaves the box alone.
    QTest::newRow("Label10") << "Label10" << 1 << 1;
    QTest::newRow("Check1") << "Check1" << 0 << 2;
    QTest::newRow("Picture1") << "Picture1" << 0 << 2;
  }
  void doubleClicks() {
    QFETCH(QString, control);
    QFETCH(int, checked);
    QFETCH(int, passes);
    PanelFixture f;
    f.Start(RandomImage(9, 4, 14));
    // Looked up as a plain QWidget because the three rows name controls of different classes.
    auto* widget = f.panel().findChild<QWidget*>(control);
    QVERIFY(widget);
    const QPointF at(5, 5);
    SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    SendMouse(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.control<CheckBox>("Check1")->value(), checked);
    QStringList expected;
    for (int n = 0; n < passes; ++n) expected += kPass;
    QCOMPARE(f.host().memberNames(), expected);
  }

  void sliderChangeAloneVersusScroll() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 4));
    auto* slider = f.control<StyledSlider>("HProp1");
    auto* label6 = f.control<Label>("Label6");
    for (int value : {1, 255, 37}) {
      // Setting the value from code only updates the number in the label. The pass belongs to
      // scrolling by the user, which the key press below brings about.
      SetMember(slider, "Value", value);
      QCOMPARE(label6->text(), QString::number(value));
    }
    QVERIFY(f.host().calls().empty());
    // One step to the right of 37, the last value set above, hence 38 in the label and in the
    // expected settings.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(label6->text(), QString("38"));
    QCOMPARE(f.host().memberNames(), kPass);
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 38, false)));
  }

  void operationsThatDoNothing() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 5));
    // Kept for comparison, so that a redraw with different content would show as well as a host
    // call.
    const QImage preview = f.Preview();
    f.panel().HProp2_Change();
    f.panel().HProp3_Change();
    f.panel().HProp4_Change();
    f.panel().Picture1_Paint();
    QTest::mouseClick(f.control<StyledButton>("sk_button3"), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(f.host().calls().empty());
    QCOMPARE(f.Preview(), preview);
    QCOMPARE(f.control<Label>("Label6")->text(), QString("128"));
    QVERIFY(!f.panel().isUnloaded());
  }

  // Ok runs a pass of its own before it closes, so the host gets the keyed alpha even when no
  // control was touched.
  void okStraightAfterOpening() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 6));
    QSignalSpy unloaded(&f.panel(), &KeyfadePanel::unloaded);
    QTest::mouseClick(f.control<StyledButton>("sk_button1"), Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(f.host().memberNames(), kPass);
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, false)));
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!f.panel().isVisible());
  }

  // Cancel sends all four starting planes, colours first and alpha last, and then the marquee and
  // redraw calls. It does so even when no pass has changed anything.
  void cancelBeforeAnyPass() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 7));
    QSignalSpy unloaded(&f.panel(), &KeyfadePanel::unloaded);
    QTest::mouseClick(f.control<StyledButton>("sk_button2"), Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(f.host().memberNames(),
             (QStringList{"Pim_SetRbuffer", "Pim_SetGbuffer", "Pim_SetBbuffer", "Pim_Setabuffer",
                          "pim_initmarquee", "Pim_Refresh"}));
    QVERIFY(f.host().LastSent("Pim_SetRbuffer") == f.image().r);
    QVERIFY(f.host().LastSent("Pim_SetGbuffer") == f.image().g);
    QVERIFY(f.host().LastSent("Pim_SetBbuffer") == f.image().b);
    QVERIFY(f.host().LastSent("Pim_Setabuffer") == f.image().a);
    QCOMPARE(unloaded.count(), 1);
  }

  void aLongSessionThenCancelGivesEverythingBack() {
    PanelFixture f;
    f.Start(RandomImage(37, 23, 8));
    auto* picture = f.control<PictureBox>("Picture1");
    auto* combo = f.control<ComboBox>("Combo1");
    auto* slider = f.control<StyledSlider>("HProp1");
    auto* label = f.control<Label>("Label10");
    // The fixed seed gives the same draws on each run, so a failure can be repeated.
    std::mt19937 random(99);
    int passes = 0;
    for (int step = 0; step < 300; ++step) {
      switch (random() % 4) {
        case 0: {
          // The draw is converted to double before 80 is taken off, as the unsigned value would
          // wrap below zero. Positions run from -80 to 319 and so include points left of and above
          // the preview.
          const QPointF at(double(random() % 400) - 80, double(random() % 400) - 80);
          SendMouse(picture, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
          SendMouse(picture, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
          break;
        }
        case 1: {
          const int index = static_cast<int>(random() % 5);
          combo->setCurrentIndex(index);
          emit combo->activated(index);
          break;
        }
        case 2:
          QTest::keyClick(slider, random() % 2 ? Qt::Key_PageUp : Qt::Key_PageDown);
          if (slider->value() == 1 || slider->value() == 255) QTest::keyClick(slider, Qt::Key_Home);
          break;
        default:
          QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
      }
    }
    for (const auto& call : f.host().calls()) passes += call.member == "Pim_Setabuffer";
    // A loose floor for 300 steps: it shows that the session really keyed, without fixing how many
    // steps gave a pass.
    QVERIFY(passes > 200);
    QVERIFY(Bytes(module1().PlaneA) != f.image().a);  // the passes did change the alpha plane

    // Forgets the session's calls, so the alpha plane found below can only be the one Cancel sent.
    f.host().ClearCalls();
    QTest::mouseClick(f.control<StyledButton>("sk_button2"), Qt::LeftButton, {}, QPoint(30, 10));
    QVERIFY(f.host().LastSent("Pim_SetRbuffer") == f.image().r);
    QVERIFY(f.host().LastSent("Pim_SetGbuffer") == f.image().g);
    QVERIFY(f.host().LastSent("Pim_SetBbuffer") == f.image().b);
    QVERIFY(f.host().LastSent("Pim_Setabuffer") == f.image().a);
    QVERIFY(f.reported().empty());
  }

  void closingSendsNothingAndUnloadsOnce() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 9));
    QSignalSpy unloaded(&f.panel(), &KeyfadePanel::unloaded);
    f.panel().close();
    // The second close must neither emit unloaded again nor send anything. Closing the window is
    // not Cancel: no planes go back to the host.
    f.panel().close();
    QVERIFY(f.host().calls().empty());
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(f.panel().isUnloaded());
    f.panel().Show();  // an unloaded panel is not shown again
    QVERIFY(!f.panel().isVisible());
  }

  void aFailingHostIsSkippedCallByCall_data() {
    QTest::addColumn<QStringList>("failing");
    QTest::newRow("alpha plane") << QStringList{"Pim_Setabuffer"};
    QTest::newRow("marquee") << QStringList{"pim_initmarquee"};
    QTest::newRow("redraw") << QStringList{"Pim_Refresh"};
    QTest::newRow("all three") << kPass;
  }
  void aFailingHostIsSkippedCallByCall() {
    QFETCH(QStringList, failing);
    PanelFixture f;
    f.Start(RandomImage(9, 4, 10));
    for (const QString& member : failing) {
      // A failing member still appears in the host's list of calls, which is how the test sees
      // that it was tried.
      f.host().FailMember(member, Failure(failure::kPeerGone, "the host has gone"));
    }
    QSignalSpy unloaded(&f.panel(), &KeyfadePanel::unloaded);
    QTest::mouseClick(f.control<StyledButton>("sk_button1"), Qt::LeftButton, {}, QPoint(30, 10));
    // Each of the three calls is tried even when an earlier one failed. The failures stay inside
    // the pass, so none reaches the recorder.
    QCOMPARE(f.host().memberNames(), kPass);
    QVERIFY(f.reported().empty());
    QCOMPARE(unloaded.count(), 1);  // Ok still closes
  }

  // Cancel treats a failure differently from a pass: the first one ends it. With green failing,
  // blue, alpha, the marquee and the redraw are not sent, and the failure reaches the recorder
  // once.
  void aFailingCallInCancelIsReportedAndEndsIt() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 11));
    f.host().FailMember("Pim_SetGbuffer", Failure(failure::kPeerGone, "the host has gone"));
    QTest::mouseClick(f.control<StyledButton>("sk_button2"), Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(f.host().memberNames(), (QStringList{"Pim_SetRbuffer", "Pim_SetGbuffer"}));
    QCOMPARE(f.reported().size(), std::size_t{1});
    // QCOMPARE leaves the test when it fails, so the size check above guarantees that entry 0
    // exists here.
    QCOMPARE(f.reported()[0].number(), failure::kPeerGone);
  }

  void membersOfThePanelByName() {
    PanelFixture f;
    f.Start(RandomImage(2, 2, 12));
    // Stays 0 if SetMember() throws nothing, which makes the comparison below fail.
    int number = 0;
    try {
      SetMember(&f.panel(), "Caption", "other");
    } catch (const Failure& failure) {
      number = failure.number();
    }
    QCOMPARE(number, 438);
    // Qt's setProperty() would add an unknown name as a dynamic property. The empty list shows
    // that the refused name left nothing behind on the panel.
    QVERIFY(f.panel().dynamicPropertyNames().isEmpty());
    QCOMPARE(GetMember(f.control<CheckBox>("Check1"), "Value").toInt(), 0);
  }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(PanelInteractionTest)
#include "panel_interaction_test.moc"
