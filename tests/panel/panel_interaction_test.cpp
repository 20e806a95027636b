// Picking, the control events, the keying pass, Ok, Cancel and closing.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <random>

#include "hostlink/module1.h"
#include "platform/controls/check_box.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/label.h"
#include "platform/controls/member_access.h"
#include "platform/controls/picture_box.h"
#include "platform/controls/styled_button.h"
#include "platform/controls/styled_slider.h"
#include "tests/panel/panel_fixture.h"

using namespace keyfade;

namespace {

const QStringList kPass{"Pim_Setabuffer", "pim_initmarquee", "Pim_Refresh"};

void SendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

PassSettings Settings(KeyType type, KeyColor key, int slider, bool curve) {
  PassSettings settings;
  settings.type = type;
  settings.key = key;
  settings.toleranceFactor = 255 - slider;
  settings.curve = curve;
  return settings;
}

KeyColor KeyNow() { return {module1().KeyR, module1().KeyG, module1().KeyB}; }

std::vector<std::uint8_t> Bytes(const ChannelPlane& plane) {
  return std::vector<std::uint8_t>(plane.data(), plane.data() + plane.size());
}

}  // namespace

class PanelInteractionTest : public QObject {
  Q_OBJECT

 private slots:
  void moveWithoutAButtonDoesNothing() {
    PanelFixture f;
    f.Start(GradientImage(120, 104));
    auto* swatch = f.control<StyledButton>("sk_button3");
    const int swatchColour = swatch->backColor();
    SendMouse(f.control<PictureBox>("Picture1"), QEvent::MouseMove, {50, 50}, Qt::NoButton,
              Qt::NoButton);
    QVERIFY(f.host().calls().empty());
    QCOMPARE(KeyNow().red + KeyNow().green + KeyNow().blue, 0);
    QCOMPARE(swatch->backColor(), swatchColour);
  }

  void picking_data() {
    QTest::addColumn<int>("button");  // Qt::MouseButton
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QPoint>("picked");
    QTest::newRow("top-left, left button") << int(Qt::LeftButton) << QPointF(0, 0) << QPoint(0, 0);
    QTest::newRow("right button") << int(Qt::RightButton) << QPointF(120, 105) << QPoint(60, 52);
    QTest::newRow("middle button") << int(Qt::MiddleButton) << QPointF(60, 21) << QPoint(30, 10);
    QTest::newRow("x 1 rounds to even 0") << int(Qt::LeftButton) << QPointF(1, 0) << QPoint(0, 0);
    QTest::newRow("x 3 rounds to even 2") << int(Qt::LeftButton) << QPointF(3, 0) << QPoint(2, 0);
    QTest::newRow("right and bottom edges") << int(Qt::LeftButton) << QPointF(239.9, 209.9) << QPoint(120, 104);
    QTest::newRow("beyond right and bottom") << int(Qt::LeftButton) << QPointF(900, 5000) << QPoint(120, 104);
    QTest::newRow("beyond left and top") << int(Qt::LeftButton) << QPointF(-30, -1e9) << QPoint(0, 0);
  }
  void picking() {
    QFETCH(int, button);
    QFETCH(QPointF, at);
    QFETCH(QPoint, picked);
    PanelFixture f;
    f.Start(GradientImage(120, 104));
    SendMouse(f.control<PictureBox>("Picture1"), QEvent::MouseButtonPress, at,
              Qt::MouseButton(button), Qt::MouseButton(button));
    const KeyColor key{picked.x(), picked.y(), 7};
    QCOMPARE(KeyNow().red, key.red);
    QCOMPARE(KeyNow().green, key.green);
    QCOMPARE(KeyNow().blue, key.blue);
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
    SendMouse(picture, QEvent::MouseMove, {10.2f, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(picture, QEvent::MouseMove, {10.4f, 10}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(f.host().memberNames(), kPass + kPass + kPass);
    SendMouse(picture, QEvent::MouseButtonRelease, {10.4f, 10}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.host().calls().size(), std::size_t{9});  // releasing does nothing
  }

  void pickingAnEmptyImageKeepsTheKeyAndStillSends() {
    PanelFixture f;
    f.Start(GradientImage(-1, 3));
    SendMouse(f.control<PictureBox>("Picture1"), QEvent::MouseButtonPress, {10, 10},
              Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(KeyNow().red + KeyNow().green + KeyNow().blue, 0);
    QCOMPARE(f.host().memberNames(), kPass);
    QVERIFY(f.host().LastSent("Pim_Setabuffer").empty());
  }

  void choosingAKeyTypeRunsAPassWithIt() {
    PanelFixture f;
    f.Start(RandomImage(13, 6, 1));
    auto* combo = f.control<ComboBox>("Combo1");
    const KeyType types[] = {KeyType::RgbDifference, KeyType::HsvDifference, KeyType::HDifference,
                             KeyType::SDifference, KeyType::VDifference};
    for (int i : {4, 1, 2, 3, 0, 0}) {  // the last chooses the type already shown
      f.host().ClearCalls();
      combo->setCurrentIndex(i);
      emit combo->activated(i);
      QCOMPARE(f.host().memberNames(), kPass);
      QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
              f.ExpectedAlpha(Settings(types[i], {}, 128, false)));
    }
  }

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

    f.host().ClearCalls();
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(f.host().memberNames(), kPass);
    check->setValue(2);  // grayed, from code: no pass, and the curve stays off
    QCOMPARE(f.host().memberNames(), kPass);
    f.panel().Check1_Click();
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 128, false)));
  }

  void sliderChangeAloneVersusScroll() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 4));
    auto* slider = f.control<StyledSlider>("HProp1");
    auto* label6 = f.control<Label>("Label6");
    for (int value : {1, 255, 37}) {
      SetMember(slider, "Value", value);
      QCOMPARE(label6->text(), QString::number(value));
    }
    QVERIFY(f.host().calls().empty());
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(label6->text(), QString("38"));
    QCOMPARE(f.host().memberNames(), kPass);
    QVERIFY(f.host().LastSent("Pim_Setabuffer") ==
            f.ExpectedAlpha(Settings(KeyType::RgbDifference, {}, 38, false)));
  }

  void operationsThatDoNothing() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 5));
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
    std::mt19937 random(99);
    int passes = 0;
    for (int step = 0; step < 300; ++step) {
      switch (random() % 4) {
        case 0: {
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
    QVERIFY(passes > 200);
    QVERIFY(Bytes(module1().PlaneA) != f.image().a);  // the passes did change the alpha plane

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
      f.host().FailMember(member, Failure(failure::kPeerGone, "the host has gone"));
    }
    QSignalSpy unloaded(&f.panel(), &KeyfadePanel::unloaded);
    QTest::mouseClick(f.control<StyledButton>("sk_button1"), Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(f.host().memberNames(), kPass);
    QVERIFY(f.reported().empty());
    QCOMPARE(unloaded.count(), 1);  // Ok still closes
  }

  void aFailingCallInCancelIsReportedAndEndsIt() {
    PanelFixture f;
    f.Start(RandomImage(9, 4, 11));
    f.host().FailMember("Pim_SetGbuffer", Failure(failure::kPeerGone, "the host has gone"));
    QTest::mouseClick(f.control<StyledButton>("sk_button2"), Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(f.host().memberNames(), (QStringList{"Pim_SetRbuffer", "Pim_SetGbuffer"}));
    QCOMPARE(f.reported().size(), std::size_t{1});
    QCOMPARE(f.reported()[0].number(), failure::kPeerGone);
  }

  void membersOfThePanelByName() {
    PanelFixture f;
    f.Start(RandomImage(2, 2, 12));
    int number = 0;
    try {
      SetMember(&f.panel(), "Caption", "other");
    } catch (const Failure& failure) {
      number = failure.number();
    }
    QCOMPARE(number, 438);
    QVERIFY(f.panel().dynamicPropertyNames().isEmpty());
    QCOMPARE(GetMember(f.control<CheckBox>("Check1"), "Value").toInt(), 0);
  }
};

QTEST_MAIN(PanelInteractionTest)
#include "panel_interaction_test.moc"
