// The panel's layout, its opening and the preview.
#include <QFile>
#include <QTest>

#include "hostlink/module1.h"
#include "panel/eyedropper_cursor.h"
#include "panel/panel_icon.h"
#include "platform/controls/check_box.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/image_box.h"
#include "platform/controls/label.h"
#include "platform/controls/line.h"
#include "platform/controls/member_access.h"
#include "platform/controls/picture_box.h"
#include "platform/controls/styled_button.h"
#include "platform/controls/styled_slider.h"
#include "tests/panel/panel_fixture.h"

using namespace keyfade;

// Each slot builds its own PanelFixture and calls Start with an image before it asks for the
// panel. Passing false stops before the opening, so a test can look at the untouched controls or
// call Show itself; without it, Start also opens the panel.
class PanelOpeningTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsAreStoredInOrder() {
    PanelFixture f;
    f.Start(GradientImage(3, 2), false);
    QStringList names;
    // The names are collected in the order ControlsOf gives them, so a control that is added,
    // dropped or moved changes the list and fails the comparison.
    for (QObject* control : ControlsOf(&f.panel())) names << control->objectName();
    QCOMPARE(names, (QStringList{"Check1", "Combo1", "sk_button3", "HProp1", "sk_button1",
                                 "sk_button2", "Picture1", "Label10", "Label9", "Label8", "Label7",
                                 "Label6", "Label3", "Label1", "Line2", "Line1", "Image1"}));
  }

  // Qt Test runs controlsSitInTheirPlaces once for each row here. Line1 and Line2 have no row;
  // startUpStates checks them by their end points instead.
  void controlsSitInTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");  // the Caption member, where the control has one
    QTest::newRow("Check1") << "Check1" << QRect(310, 96, 13, 13) << "Check1";
    QTest::newRow("Combo1") << "Combo1" << QRect(310, 40, 110, 21) << "";
    QTest::newRow("sk_button3") << "sk_button3" << QRect(310, 8, 25, 25) << "";
    QTest::newRow("HProp1") << "HProp1" << QRect(310, 68, 110, 19) << "";
    QTest::newRow("sk_button1") << "sk_button1" << QRect(4, 224, 60, 21) << "Ok";
    QTest::newRow("sk_button2") << "sk_button2" << QRect(390, 224, 60, 21) << "Cancel";
    QTest::newRow("Picture1") << "Picture1" << QRect(4, 4, 240, 210) << "";
    QTest::newRow("Label10") << "Label10" << QRect(328, 96, 103, 15) << "Non-linear tolerance";
    QTest::newRow("Label9") << "Label9" << QRect(424, 164, 25, 17) << "";
    QTest::newRow("Label8") << "Label8" << QRect(424, 142, 25, 17) << "";
    QTest::newRow("Label7") << "Label7" << QRect(424, 120, 25, 17) << "";
    QTest::newRow("Label6") << "Label6" << QRect(424, 68, 25, 17) << "";
    QTest::newRow("Label3") << "Label3" << QRect(256, 42, 49, 17) << "Key type";
    QTest::newRow("Label1") << "Label1" << QRect(256, 72, 49, 17) << "Tolerance";
    // The x of 462 lies beyond the 453 pixel width that startUpStates expects of the panel.
    QTest::newRow("Image1") << "Image1" << QRect(462, 230, 129, 113) << "";
  }
  void controlsSitInTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    PanelFixture f;
    f.Start(GradientImage(3, 2), false);
    // findChild gives null for an unknown name, and QVERIFY then leaves the slot before the
    // pointer is used.
    auto* control = f.panel().findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
    const QByteArray member = "Caption";
    // indexOfProperty is -1 for a control without a Caption property, so GetMember is not called
    // for it and the row's empty caption goes unused.
    if (control->metaObject()->indexOfProperty(member) >= 0) {
      QCOMPARE(GetMember(control, member).toString(), caption);
    }
    // The cast gives null for other kinds of control, so the font is checked just for the buttons.
    if (auto* button = qobject_cast<StyledButton*>(control)) {
      QVERIFY(button->storedFont().styleHint() == QFont::SansSerif);
      QCOMPARE(button->storedFont().pointSizeF(), 8.25);
    }
  }

  // Reads the panel after Start but before Show. Label6 is therefore still empty although the
  // slider already stands at 128; the opening is what writes the number.
  void startUpStates() {
    PanelFixture f;
    f.Start(GradientImage(3, 2), false);
    KeyfadePanel& panel = f.panel();
    QCOMPARE(panel.windowTitle(), QString("Color key to alpha"));
    QCOMPARE(panel.size(), QSize(453, 247));
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    QCOMPARE(panel.minimumSize(), panel.maximumSize());
    QVERIFY(panel.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(panel.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(panel.backColor(), 10392975);
    // The list is compared in order, so the 32 pixel image must come before the 16 pixel one.
    QCOMPARE(panel.windowIcon().availableSizes(), (QList<QSize>{{32, 32}, {16, 16}}));

    auto* combo = f.control<ComboBox>("Combo1");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, (QStringList{"RGB difference", "HSV difference", "H difference", "S difference",
                                 "V difference"}));
    QCOMPARE(combo->currentText(), QString("RGB difference"));
    QVERIFY(combo->isEditable());

    auto* slider = f.control<StyledSlider>("HProp1");
    QCOMPARE(slider->minText(), QString("1"));
    QCOMPARE(slider->maxText(), QString("255"));
    QCOMPARE(slider->value(), 128);
    QCOMPARE(f.control<CheckBox>("Check1")->value(), 0);
    QCOMPARE(f.control<CheckBox>("Check1")->backColor(), 8421504);
    QCOMPARE(f.control<Label>("Label3")->alignmentCode(), 1);
    QCOMPARE(f.control<Label>("Label10")->alignmentCode(), 0);
    QCOMPARE(f.control<Label>("Label6")->text(), QString());
    auto* swatch = f.control<StyledButton>("sk_button3");
    QVERIFY(swatch->borderless());
    QCOMPARE(swatch->gradient(), 1.1);

    auto* line1 = f.control<Line>("Line1");
    auto* line2 = f.control<Line>("Line2");
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the list into several macro arguments.
    QCOMPARE((QList<int>{line1->x1(), line1->y1(), line1->x2(), line1->y2(), line1->borderColor()}),
             (QList<int>{1, 219, 454, 219, 4210752}));
    QCOMPARE((QList<int>{line2->x1(), line2->y1(), line2->x2(), line2->y2(), line2->borderColor()}),
             (QList<int>{0, 221, 454, 221, 14737632}));
    // The hot spot is the bottom left pixel of the 32 by 32 cursor;
    // drawnImagesAreTwoColourAndSized checks that this pixel is drawn.
    QCOMPARE(f.control<PictureBox>("Picture1")->cursor().hotSpot(), QPoint(0, 31));
  }

  void drawnImagesAreTwoColourAndSized() {
    const QImage cursor = EyedropperImage();
    QCOMPARE(cursor.size(), QSize(32, 32));
    int white = 0, black = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const QRgb pixel = cursor.pixel(x, y);
        // Fully transparent pixels are background. The rest must be fully opaque and pure black or
        // white, so a half-transparent, smoothed edge would fail here.
        if (qAlpha(pixel) == 0) continue;
        QCOMPARE(qAlpha(pixel), 255);
        QVERIFY(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255));
        (pixel == qRgb(0, 0, 0) ? black : white)++;
      }
    }
    QVERIFY(white > black);                        // mostly white, with a black outline
    QCOMPARE(cursor.pixel(0, 31), qRgb(0, 0, 0));  // the tip at the hot spot
    QCOMPARE(PanelIconImage(16).size(), QSize(16, 16));
  }

  // Opens the panel by hand to see what Show alone does: it writes the tolerance label, draws the
  // preview and asks the host for one member, with no plane sent.
  void openingDrawsTheLabelAndSendsNoPlane() {
    PanelFixture f;
    f.Start(GradientImage(3, 2), false);
    f.panel().Show();
    QCOMPARE(f.control<Label>("Label6")->text(), QString("128"));
    QCOMPARE(f.host().memberNames(), QStringList{"Pim_WallpaperFilename"});
    QVERIFY(f.panel().isVisible());
    QVERIFY(!f.control<ImageBox>("Image1")->isVisible());
    QCOMPARE(module1().KeyR + module1().KeyG + module1().KeyB, 0);
    QCOMPARE(qAlpha(f.Preview().pixel(0, 0)), 255);  // the preview is drawn
    // Emptying the record first means that whatever it holds afterwards comes from the second
    // Show.
    f.host().ClearCalls();
    f.panel().Show();  // a later call only raises the window
    QVERIFY(f.host().calls().empty());
    QVERIFY(f.reported().empty());
  }

  // A setting that cannot be used stops the opening early: one failure is reported, the label
  // stays empty, the preview undrawn and the window hidden.
  void aLookFailureLeavesTheOpeningAtOnce() {
    PanelFixture f;
    // QFile::open does not create missing directories, so the path has to exist first.
    QDir().mkpath(f.settingsDirectory() + "/pimbrel");
    QFile store(f.settingsDirectory() + "/pimbrel/pimbrel.conf");
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write("[Startup]\nShine_Color=bright\n");
    // Closing flushes the buffered text, so the whole file is on disk before Start and Show run.
    store.close();
    f.Start(GradientImage(3, 2), false);
    f.panel().Show();
    QCOMPARE(f.reported().size(), std::size_t{1});
    QCOMPARE(f.control<Label>("Label6")->text(), QString());
    QCOMPARE(qAlpha(f.Preview().pixel(0, 0)), 0);  // preview undrawn
    QVERIFY(!f.panel().isVisible());
  }

  // maxX and maxY are the highest pixel indexes, not counts: 0 and 0 give an image of one pixel.
  void previewSampling_data() {
    QTest::addColumn<int>("maxX");
    QTest::addColumn<int>("maxY");
    QTest::newRow("one pixel") << 0 << 0;
    QTest::newRow("the preview's size") << 240 << 210;
    QTest::newRow("half the width") << 120 << 105;
    QTest::newRow("wide and low") << 1000 << 2;
    QTest::newRow("tall and narrow") << 1 << 700;
  }
  void previewSampling() {
    QFETCH(int, maxX);
    QFETCH(int, maxY);
    PanelFixture f;
    f.Start(GradientImage(maxX, maxY));
    const QImage preview = f.Preview();
    QCOMPARE(preview.size(), QSize(240, 210));
    // Every visible pixel shows the image pixel that i / (extent / bound) rounds to.
    auto sample = [](int i, int extent, int bound) {
      if (bound == 0) return 0;
      return std::min(bound, static_cast<int>(std::nearbyint(i / (double(extent) / bound))));
    };
    for (int y = 0; y < 210; ++y) {
      for (int x = 0; x < 240; ++x) {
        const int sx = sample(x, 240, maxX), sy = sample(y, 210, maxY);
        // Red and green carry the column and row modulo 256, as a colour channel holds no more:
        // column 996 is expected as red 228.
        const QRgb expected = qRgb(sx % 256, sy % 256, 7);
        // Compared by hand so that a failure can name the pixel's position and both colours; QFAIL
        // also ends the slot at the first mismatch.
        if (preview.pixel(x, y) != expected) {
          QFAIL(qPrintable(QString("pixel %1, %2: %3 for %4")
                               .arg(x)
                               .arg(y)
                               .arg(preview.pixel(x, y), 0, 16)
                               .arg(expected, 0, 16)));
        }
      }
    }
    if (maxX == 240) QCOMPARE(preview.pixel(239, 209), qRgb(239, 209, 7));  // pixel for pixel
  }

  // 120 over a width of 240 makes each odd column fall exactly between two image pixels, and
  // halves go to the even one: x = 1 gives 0.5 and 0, x = 3 gives 1.5 and 2, x = 5 gives 2.5 and
  // 2.
  void previewColumnsAtAnExactQuotient() {
    PanelFixture f;
    f.Start(GradientImage(120, 105));
    QList<int> columns;
    for (int x = 0; x <= 10; ++x) columns << qRed(f.Preview().pixel(x, 0));
    QCOMPARE(columns, (QList<int>{0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5}));
  }

  // A highest index of -1 means no columns. The preview stays transparent, yet the opening still
  // runs far enough to write the label.
  void anEmptyImageDrawsNoPixel() {
    PanelFixture f;
    f.Start(GradientImage(-1, 4));
    QCOMPARE(qAlpha(f.Preview().pixel(0, 0)), 0);
    QCOMPARE(f.control<Label>("Label6")->text(), QString("128"));
  }

  // Null and an object that is not a widget must be put up with as well: neither may report a
  // failure or call the host.
  void drawPatternOutsideAPaintOnlyAsksForOne() {
    PanelFixture f;
    f.Start(GradientImage(3, 2));
    PanelOperations& operations = f.panel();
    operations.Draw_Pattern(&f.panel());  // no paint event in progress: a repaint is asked for
    operations.Draw_Pattern(nullptr);
    QObject notAWidget;
    operations.Draw_Pattern(&notAWidget);
    QVERIFY(f.reported().empty());
    QVERIFY(f.host().calls().empty());
  }

  // Runs PrefsCallback on an open panel and compares the preview pixel by pixel with the one from
  // before.
  void thePreviewOutlivesALaterLook() {
    PanelFixture f;
    f.Start(GradientImage(3, 2));
    const QImage before = f.Preview();
    f.panel().PrefsCallback(&f.panel());
    QCOMPARE(f.Preview(), before);
  }
};

// Supplies main with the application object the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PanelOpeningTest)
#include "panel_opening_test.moc"
