// The reference host's parts in process: the selection outline, what the view draws,
// saving and opening files, and the settings watcher.
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_window.h"
#include "host/image_file.h"
#include "host/image_view.h"
#include "host/selection_outline.h"
#include "host/settings_watcher.h"
#include "host/start_up_failure.h"
#include "host/window_prompts.h"
#include "host/worker_threads.h"

using namespace keyfade;

namespace {

// An RGBA image from rows of characters giving alpha: '#' 255, '+' 128, '-' 127, '.' 0.
QImage AlphaPattern(const QStringList& rows) {
  // The first row sets the width for the whole image, so the list needs at least one row and later
  // rows must be at least as long as the first.
  QImage image(rows.first().size(), rows.size(), QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QChar c = rows[y][x];
      // 128 and 127 lie on either side of the selection threshold; a character other than the
      // three named here gives alpha 0.
      const int alpha = c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 127 : 0;
      // The colour encodes the position, so a test can work out what to expect without storing it:
      // pixel (3, 1) is red 120, green 40, blue 90, whatever its alpha.
      image.setPixelColor(x, y, QColor(x * 40, y * 40, 90, alpha));
    }
  return image;
}

// The outline drawn as rows: 'o' on the outline, '.' elsewhere.
QStringList Drawn(const OutlineMask& outline, const QSize& size) {
  // The rows cover the whole view rather than the outline's own area, so an outline built for a
  // part of the view can be compared at its true position.
  QStringList rows(size.height(), QString(size.width(), '.'));
  std::size_t count = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      if (outline.area.contains(x, y) && outline.at(x, y)) {
        // The area is tested before at() is asked, so at() is called just for positions inside the
        // area that was built.
        rows[y][x] = 'o';
        ++count;
      }
  // A stored count that differs from the pixels drawn adds a row, so the comparison with the
  // expected rows fails and prints both numbers.
  if (count != outline.count)
    rows << QStringLiteral("count %1, not %2").arg(outline.count).arg(count);
  return rows;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for the test named before that suffix, which then runs once per row. QFETCH finds a column by
// name and needs the type given to addColumn. A failed QCOMPARE or QVERIFY returns from the slot
// at once, so later checks in a slot may rely on the earlier ones. The tests share no members:
// each builds its own document, view or temporary folder.
class HostUnitsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void outline_data() {
    QTest::addColumn<QStringList>("alpha");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one pixel") << QStringList{"...", ".#.", "..."} << 1.0
                               << QStringList{"...", ".o.", "..."};
    // Beyond the image counts as not selected, so a fully selected 4x3 image is outlined along its
    // border and just (1, 1) and (2, 1) stay clear.
    QTest::newRow("all selected: the image's edge")
        << QStringList{"####", "####", "####"} << 1.0 << QStringList{"oooo", "o..o", "oooo"};
    QTest::newRow("a block: its inside is not outline")
        << QStringList{".....", ".###.", ".###.", ".###.", "....."} << 1.0
        << QStringList{".....", ".ooo.", ".o.o.", ".ooo.", "....."};
    // The '-' column is left out of the selection, so the selected 3x3 block ends at x = 2. Its
    // centre (1, 1) is the one pixel with selected pixels on all four sides.
    QTest::newRow("128 is selected, 127 is not")
        << QStringList{"+++-", "+++-", "+++-"} << 1.0 << QStringList{"ooo.", "o.o.", "ooo."};
    QTest::newRow("diagonal neighbours do not close a hole")
        << QStringList{"###", "#.#", "###"} << 1.0 << QStringList{"ooo", "o.o", "ooo"};
    QTest::newRow("nothing selected") << QStringList{"..", ".."} << 1.0 << QStringList{"..", ".."};
    // At 3x the selected pixel covers a 3x3 block of the view. Just the rim of that block is
    // outline, so the line is one view pixel thick, not three.
    QTest::newRow("zoomed in 3x: a one-pixel line at the view's resolution")
        << QStringList{"#."} << 3.0 << QStringList{"ooo...", "o.o...", "ooo..."};
    // The centre of view pixel 0 is at 0.5 / 0.5 = 1 and that of view pixel 1 at 1.5 / 0.5 = 3, so
    // image columns and rows 1 and 3 are looked up. The four selected pixels here are exactly
    // those.
    QTest::newRow("zoomed out 2x: each view pixel shows the pixel under its centre")
        << QStringList{"....", ".#.#", "....", ".#.#"} << 0.5 << QStringList{"oo", "oo"};
    // The selected pixels sit at columns and rows 0 and 2, which the lookup at 1 and 3 passes
    // over, so the outline is empty.
    QTest::newRow("zoomed out 2x: pixels between centres are not seen")
        << QStringList{"#.#.", "....", "#.#.", "...."} << 0.5 << QStringList{"..", ".."};
  }

  void outline() {
    QFETCH(QStringList, alpha);
    QFETCH(double, zoom);
    QFETCH(QStringList, expected);
    const QImage image = AlphaPattern(alpha);
    const QSize view = ViewSize(image.size(), zoom);
    // Sizes are compared first, so a wrong ViewSize shows up as such and not as a puzzling
    // difference between rows.
    QCOMPARE(view, QSize(expected.first().size(), expected.size()));
    QCOMPARE(Drawn(SelectionOutline(image, zoom, QRect(QPoint(0, 0), view)), view), expected);
  }

  void outlineOfAPartOfTheView() {
    // Only the asked area is built, and its neighbours outside the area still count.
    const QImage image = AlphaPattern({"#####", "#####", "#####", "#####"});
    // The area covers x 1 to 3 and y 0 to 1. Row 0 is outline because it lies on the image's edge.
    // Row 1 is not: its neighbours at x = 0, x = 4 and y = 2 are selected though outside the area.
    // Were they taken as unselected, row 1 would be drawn too.
    const auto outline = SelectionOutline(image, 1, QRect(1, 0, 3, 2));
    QCOMPARE(Drawn(outline, image.size()), (QStringList{".ooo.", ".....", ".....", "....."}));
    // An area wholly beyond the image is allowed and gives an empty outline.
    QCOMPARE(SelectionOutline(image, 1, QRect(10, 10, 5, 5)).count, std::size_t(0));
  }

  void viewDrawsOpaqueThenOverCheckerboardAndAsMask() {
    HostDocument document;
    QImage image(4, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 0));  // colour kept under alpha 0
    image.setPixelColor(1, 0, QColor(255, 0, 0, 0));
    image.setPixelColor(2, 0, QColor(0, 0, 255, 255));
    image.setPixelColor(3, 0, QColor(0, 0, 255, 255));
    // Replace with an opaque image leaves the document with alpha off. Assigning image()
    // afterwards puts the real alpha in without turning it on, which is the state the first two
    // colour checks need.
    document.Replace(image.convertToFormat(QImage::Format_RGBX8888), QString());  // opaque file
    document.image() = HostImage(image);
    ImageView view(document);
    view.SetZoom(8);  // one checkerboard square per image pixel
    QCOMPARE(view.size(), QSize(32, 8));
    // Each call grabs the view anew, so it sees the state at that moment. At zoom 8, x = 4, 12 and
    // 20 are the middles of image pixels 0, 1 and 2.
    const auto pixel = [&view](int x) { return view.grab().toImage().pixelColor(x, 4).rgb(); };

    QCOMPARE(pixel(4), QColor(255, 0, 0).rgb());  // alpha off: the colour, opaque
    QCOMPARE(pixel(20), QColor(0, 0, 255).rgb());

    // Either grey is accepted for the first square, so the test does not fix which one the
    // checkerboard starts with.
    document.ShowAlpha();
    QVERIFY(pixel(4) == QColor(0x99, 0x99, 0x99).rgb() ||
            pixel(4) == QColor(0xcc, 0xcc, 0xcc).rgb());
    // Image pixels 0 and 1 are both fully transparent red, so a difference between them can come
    // just from the squares behind.
    QVERIFY(pixel(4) != pixel(12));  // a checkerboard, not a flat fill
    QCOMPARE(pixel(20), QColor(0, 0, 255).rgb());

    view.SetMaskShown(true);
    // The mask shows alpha as grey: 0 is black and 255 white, with the red and blue of the image
    // gone.
    QCOMPARE(pixel(4), QColor(0, 0, 0).rgb());
    QCOMPARE(pixel(20), QColor(255, 255, 255).rgb());
  }

  void viewBuildsTheOutlineFromTheAlphaAtTheCall() {
    HostDocument document;
    document.Replace(AlphaPattern({"...", ".#.", "..."}), QString());
    ImageView view(document);
    view.SetZoom(2);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.outline().count, std::size_t(0));  // no outline until asked for
    // At zoom 2 the selected centre pixel covers view pixels 2 to 3 in both directions. Each of
    // these four touches an unselected one, so the whole 2x2 block is outline.
    document.RebuildOutline();
    QCOMPARE(Drawn(view.outline(), view.size()),
             (QStringList{"......", "......", "..oo..", "..oo..", "......", "......"}));
    // The ants are drawn over the image: black or white on the outline.
    const QColor ant = view.grab().toImage().pixelColor(2, 2);
    // Both colours are accepted because the test does not know which part of the pattern falls on
    // this pixel. The image's own colour here is (40, 40, 90), so a view that drew no ants would
    // fail.
    QVERIFY(ant == Qt::black || ant == Qt::white);
    // Replacing the image drops the outline straight away, with no call to RebuildOutline.
    document.Replace(AlphaPattern({"#"}), QString());
    QCOMPARE(view.outline().count, std::size_t(0));
  }

  void everyObserverSeesTheAlphaTakenLast() {
    // A new alpha plane, then a colour plane on top: the whole image, the planes read back,
    // the mask view and the outline all show both.
    HostDocument document;
    document.Replace(AlphaPattern({"####", "####"}), QString());
    // A plane holds one byte per pixel, row by row: in this 4x2 image index i is pixel (i % 4, i /
    // 4). The values 127 and 128 test the threshold again, this time through the document.
    const std::uint8_t alpha[8] = {0, 127, 128, 255, 0, 0, 0, 0};
    const std::uint8_t red[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    document.image().SetChannel(Channel::Alpha, alpha);
    document.image().SetChannel(Channel::Red, red);
    const QImage whole = document.image().image();
    for (int i = 0; i < 8; ++i) {
      // Red and alpha come from the planes just set; green (row * 40) and blue (90) must still be
      // those of the pattern, which shows that setting one channel leaves the others alone.
      QCOMPARE(whole.pixelColor(i % 4, i / 4), QColor(red[i], (i / 4) * 40, 90, alpha[i]));
    }
    std::uint8_t back[8];
    for (const auto& [channel, wanted] :
         {std::pair{Channel::Alpha, alpha}, std::pair{Channel::Red, red}}) {
      document.image().CopyChannelTo(channel, back);
      QVERIFY(std::equal(back, back + 8, wanted));
    }
    // Taken again after the whole image was asked for: merged anew.
    const std::uint8_t opaque[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    document.image().SetChannel(Channel::Alpha, opaque);
    QCOMPARE(document.image().image().pixelColor(0, 0).alpha(), 255);
    QCOMPARE(whole.pixelColor(0, 0).alpha(), 0);  // a copy taken before keeps its pixels
    // The mixed alpha goes back in because the mask and outline checks below expect it.
    document.image().SetChannel(Channel::Alpha, alpha);

    ImageView view(document);
    view.SetZoom(1);
    view.SetMaskShown(true);
    const QImage mask = view.grab().toImage();
    for (int i = 0; i < 8; ++i)
      QCOMPARE(mask.pixelColor(i % 4, i / 4), QColor(alpha[i], alpha[i], alpha[i]));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    document.RebuildOutline();
    // Row 0 holds alpha 0, 127, 128 and 255, so just x = 2 and x = 3 are selected. Row 1 is all 0.
    QCOMPARE(Drawn(view.outline(), view.size()), (QStringList{"..oo", "...."}));

    // A new colour plane shows at the next refresh, though the view keeps the colours it drew.
    view.SetMaskShown(false);
    document.image().SetChannel(Channel::Alpha, opaque);
    // Pixel (3, 1) is index 7: red 8 from the plane, green 40 and blue 90 from the pattern. This
    // grab also makes the view draw its colours once before the green plane changes.
    QCOMPARE(view.grab().toImage().pixelColor(3, 1), QColor(8, 40, 90));
    const std::uint8_t green[8] = {0, 0, 0, 0, 0, 0, 0, 77};
    document.image().SetChannel(Channel::Green, green);
    document.Refresh();
    QCOMPARE(view.grab().toImage().pixelColor(3, 1), QColor(8, 77, 90));
  }

  void rowPiecesCoverEveryRowOnce_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pixelsPerRow");
    // With no rows there is no valid piece, so a call of the function for this row of the table
    // would set outOfRange.
    QTest::newRow("no row") << 0 << 100;
    QTest::newRow("small: on the caller") << 7 << 100;
    QTest::newRow("rows wider than a piece") << 50 << 40000;
    // 4001 is prime, so several pieces of more than one row cannot all be the same size, and the
    // uneven remainder is tested as well.
    QTest::newRow("many pieces") << 4001 << 6000;
  }

  void rowPiecesCoverEveryRowOnce() {
    QFETCH(int, rows);
    QFETCH(int, pixelsPerRow);
    // The counters are atomic so that two threads given the same row by mistake are counted as 2
    // rather than racing.
    std::vector<std::atomic<int>> visits(rows);
    std::atomic<bool> outOfRange{false};  // QVERIFY is for the test's own thread only
    const auto caller = std::this_thread::get_id();
    for (int round = 0; round < 50; ++round) {  // again and again, for races between jobs
      ForEachRowPiece(rows, pixelsPerRow, [&](std::int64_t first, std::int64_t end) {
        // An empty piece counts as an error too, since first must be below end.
        if (!(0 <= first && first < end && end <= rows)) outOfRange = true;
        // Workers finish late, so that a call that returned before them would be seen.
        if (std::this_thread::get_id() != caller)
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        // The extra bound r < rows keeps a piece that is out of range from writing past the
        // counters; outOfRange reports it after the call.
        for (std::int64_t r = first; r < end && r < rows; ++r)
          visits[r].fetch_add(1, std::memory_order_relaxed);
      });
      // Checked here, on the test's own thread. The loop below reads each counter and sets it back
      // to 0 for the next round: a skipped row reads 0 and a row done twice reads 2.
      QVERIFY(!outOfRange);
      // Every row done by the time the call returns.
      for (int r = 0; r < rows; ++r) QCOMPARE(visits[r].exchange(0), 1);
    }
  }

  void openGivesEightBitRgbaForEveryKindOfImage_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reduced");  // the status bar says precision was reduced
    QTest::newRow("grey") << "grey" << false;
    QTest::newRow("indexed") << "indexed" << false;
    QTest::newRow("16-bit RGBA") << "rgba64" << true;
    QTest::newRow("16-bit grey") << "grey16" << true;
    QTest::newRow("CMYK JPEG") << "cmyk" << false;
  }

  void openGivesEightBitRgbaForEveryKindOfImage() {
    QFETCH(QString, kind);
    QFETCH(bool, reduced);
    QTemporaryDir dir;
    QString path = dir.filePath(kind + ".png");
    QImage image(4, 2, QImage::Format_RGBA8888);
    image.fill(QColor(120, 120, 120, 255));
    // The conversion decides what kind of PNG is written; a kind that matches none of these lines
    // keeps the 8-bit RGBA image.
    if (kind == "grey") image = image.convertToFormat(QImage::Format_Grayscale8);
    if (kind == "indexed") image = image.convertToFormat(QImage::Format_Indexed8);
    if (kind == "rgba64") image = image.convertToFormat(QImage::Format_RGBA64);
    if (kind == "grey16") image = image.convertToFormat(QImage::Format_Grayscale16);
    if (kind == "cmyk") {
      // Qt writes no CMYK: ImageMagick (a set-up package) makes one from the PNG.
      QVERIFY(image.save(path));
      const QString jpeg = dir.filePath("cmyk.jpg");
      QProcess convert;
      convert.start("convert", {path, "-colorspace", "CMYK", jpeg});
      // waitForFinished also returns false when the program could not be started, so a machine
      // without it skips this row instead of failing.
      if (!convert.waitForFinished(20000) || convert.exitCode() != 0)
        QSKIP("ImageMagick's convert is not there");
      path = jpeg;
    } else {
      QVERIFY(image.save(path));
    }
    const LoadedImage loaded = LoadImageFile(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    // Grey, palette, 16-bit and CMYK sources must all arrive in this one format; precisionReduced
    // is expected for the two 16-bit kinds.
    QCOMPARE(loaded.image.format(), QImage::Format_RGBA8888);
    QCOMPARE(loaded.image.size(), QSize(4, 2));
    QCOMPARE(loaded.precisionReduced, reduced);
    const QColor pixel = loaded.image.pixelColor(1, 1);
    // What the file holds (an indexed palette may not have 120 itself); JPEG is lossy.
    const QColor held = kind == "cmyk" ? QColor(120, 120, 120) : image.pixelColor(1, 1);
    // A difference of up to 3 per component is accepted for every kind: 120 may come back as 117
    // to 123.
    QVERIFY2(std::abs(pixel.red() - held.red()) <= 3 &&
                 std::abs(pixel.green() - held.green()) <= 3 &&
                 std::abs(pixel.blue() - held.blue()) <= 3,
             qPrintable(pixel.name() + " for " + held.name()));
    QCOMPARE(pixel.alpha(), 255);
  }

  void zoomSteps_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("in");   // the readout one step in
    QTest::addColumn<QString>("out");  // one step out
    // The rows show steps at whole powers of two with one step between neighbours: 1, 1.5, 2, 3, 4
    // going in and 1, 2/3, 1/2, 1/3, 1/4, 1/6 going out.
    QTest::newRow("100 %") << 1.0 << "150 %"
                           << "66.7 %";
    QTest::newRow("50 %") << 0.5 << "66.7 %"
                          << "33.3 %";
    QTest::newRow("25 %") << 0.25 << "33.3 %"
                          << "16.7 %";
    QTest::newRow("300 %") << 3.0 << "400 %"
                           << "200 %";
    // A zoom that is not itself a step moves to the nearest step on the side asked for: 0.43 goes
    // to 1/2 or 1/3.
    QTest::newRow("between steps (a fit)") << 0.43 << "50 %"
                                           << "33.3 %";
    // At either end the step outwards stays put: 32 remains 3200 %, and 1/64, which is 1.5625 %,
    // remains 1.56 %.
    QTest::newRow("the largest") << 32.0 << "3200 %"
                                 << "2400 %";
    QTest::newRow("the smallest") << 1.0 / 64 << "2.08 %"
                                  << "1.56 %";
  }

  void zoomSteps() {
    QFETCH(double, zoom);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(ImageView::ZoomText(ImageView::NextZoomStep(zoom)), in);
    QCOMPARE(ImageView::ZoomText(ImageView::PreviousZoomStep(zoom)), out);
  }

  void fitToWindow_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("space");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("room for 100 %: not halved")
        << QSize(640, 427) << QSize(800, 600) << QSize(640, 427);
    QTest::newRow("small: enlarged up to 100 % only")
        << QSize(50, 20) << QSize(800, 600) << QSize(50, 20);
    // The smaller ratio wins: 800 / 2000 = 0.4 against 600 / 500 = 1.2, so the image is shown at
    // 0.4 as 800x200.
    QTest::newRow("wide: the width decides")
        << QSize(2000, 500) << QSize(800, 600) << QSize(800, 200);
    // The height gives 601 / 3000 = 0.2003, which makes the width 200.3. The view is 201 wide,
    // rounded up so that the last part of a column still shows.
    QTest::newRow("tall: the height decides, nothing cut")
        << QSize(1000, 3000) << QSize(800, 601) << QSize(201, 601);
  }

  void fitToWindow() {
    QFETCH(QSize, image);
    QFETCH(QSize, space);
    QFETCH(QSize, shown);
    HostDocument document;
    document.Replace(AlphaPattern(QStringList(image.height(), QString(image.width(), '#'))),
                     QString());
    HeldPanel panel(QDBusConnection::sessionBus(), 1000);
    // Declared after the document and the panel it is given, the window is destroyed before them.
    HostWindow window(document, panel);
    // The space is passed in directly, so the window is not shown and the result does not depend
    // on the screen.
    window.FitZoomTo(space);
    QCOMPARE(window.view().size(), shown);
  }

  void noOutlineForAnAllOpaqueAlphaOrWhenSwitchedOff() {
    HostDocument document;
    document.Replace(AlphaPattern({"###", "###"}), QString());
    ImageView view(document);
    view.resize(3, 2);
    view.show();
    document.RebuildOutline();
    QCOMPARE(view.grab().toImage().pixelColor(0, 0), QColor(0, 0, 90));  // the colour, not an ant
    // SelectionOutline would mark the border of a fully selected image, as the outline test
    // expects; the view leaves it out when the whole alpha is opaque.
    QCOMPARE(view.outline().count, std::size_t(0));
    document.Replace(AlphaPattern({"#..", "..."}), QString());
    document.RebuildOutline();
    view.grab();
    QCOMPARE(view.outline().count, std::size_t(1));
    view.SetOutlineEnabled(false);
    // Asking for a rebuild does not bring the outline back while it is switched off.
    document.RebuildOutline();
    QCOMPARE(view.outline().count, std::size_t(0));
  }

  void saveAsRoundTrip() {
    QTemporaryDir dir;
    QImage image(3, 2, QImage::Format_RGBA8888);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) image.setPixelColor(x, y, QColor(x * 80, y * 200, 33, x * 120));
    const QString path = dir.filePath(QStringLiteral("out.png"));
    // SavePng returns a value just when it fails, so an empty result means the file was written.
    QVERIFY(!SavePng(image, path).has_value());
    const LoadedImage loaded = LoadImageFile(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    // Colour survives where alpha is 0.
    QCOMPARE(loaded.image.convertToFormat(QImage::Format_RGBA8888), image);
  }

  void saveAsFailureLeavesTheFileAlone() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.png"));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("old contents");
    kept.close();
    // A null image cannot be written: the old file stays as it was, no temporary is left.
    QVERIFY(SavePng(QImage(), path).has_value());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old contents"));
    // A temporary file left in the folder would appear as a second entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.png"});
    QVERIFY(SavePng(QImage(1, 1, QImage::Format_RGBA8888), dir.filePath("missing/folder/x.png"))
                .has_value());
    // A FIFO at the path stays a FIFO.
    const QString fifo = dir.filePath(QStringLiteral("fifo.png"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(SavePng(QImage(1, 1, QImage::Format_RGBA8888), fifo).has_value());
    // Writing a new file and renaming it over the path would have turned the FIFO into a regular
    // file, which isFile() would show.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
  }

  void openRefusesWhatCannotBeRead_data() {
    QTest::addColumn<QByteArray>("contents");  // empty: the path is a folder
    QTest::newRow("text") << QByteArray("not an image");
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    // The 16 bytes are the PNG signature and the length and type of the first chunk, with none of
    // its data.
    QTest::newRow("a truncated PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("a folder") << QByteArray();
  }

  void openRefusesWhatCannotBeRead() {
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bad.png"));
    if (contents.isEmpty()) {
      QVERIFY(QDir().mkpath(path));
    } else {
      // The file object goes at the end of this block, which flushes and closes it before the
      // image is loaded.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(contents);
    }
    const LoadedImage loaded = LoadImageFile(path);
    QVERIFY(loaded.image.isNull());
    QVERIFY2(loaded.error.contains(path), qPrintable(loaded.error));
  }

  // A name that holds a newline stays on one line of the message.
  void openShowsControlCharactersInNamesEscaped() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two\nlines\x1b.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    const LoadedImage loaded = LoadImageFile(path);
    QVERIFY(loaded.image.isNull());
    // The expected text holds a backslash followed by n, and a backslash followed by x1b, in place
    // of the two control characters.
    QVERIFY2(loaded.error.contains(dir.path() + QStringLiteral("/two\\nlines\\x1b.png")),
             qPrintable(loaded.error));
    QVERIFY(!loaded.error.contains(u'\n'));
  }

  void openTakesTheFirstFrameAndCountsThem() {
    // The test needs KEYFADE_SOURCE_DIR in its environment to find the image.
    const QString path =
        qEnvironmentVariable("KEYFADE_SOURCE_DIR") + QStringLiteral("/tests/data/two_frames.gif");
    const LoadedImage loaded = LoadImageFile(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(8, 6));
    QCOMPARE(loaded.frames, 2);
  }

  // The message boxes a person sees, found among the top-level windows and closed: a
  // start-up failure without a terminal (none with one), and the "Save changes?" question.
  void boxes_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("text");  // the box's words; empty: no box
    // The reason is passed as "x.png: the file is empty"; the box shows it as a sentence, with a
    // capital first letter and a full stop.
    QTest::newRow("start-up failure, no terminal")
        << "failure"
        << "pimbrel-host cannot start. X.png: the file is empty.";
    QTest::newRow("start-up failure, a terminal") << "failure on a terminal"
                                                  << "";
    QTest::newRow("save changes") << "save changes"
                                  << "Save the changes to \u201cx.png\u201d before closing? If you "
                                     "do not save them, the changes are lost.";
  }
  void boxes() {
    QFETCH(QString, which);
    QFETCH(QString, text);
    QString seen;
    // A box may hold up the test's own code in an event loop of its own. The timer still fires in
    // that loop, so it can read the box and close it from there.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        seen = box->text() + ' ' + box->informativeText();
        // Rejecting the box ends the wait for an answer, and for the save question it must count
        // as Cancel.
        box->reject();
      }
    });
    closer.start();
    // "failure on a terminal" ends with "terminal" and plain "failure" does not, so the row's name
    // also supplies the second argument.
    if (which.startsWith("failure")) {
      QCOMPARE(ReportStartUpFailure(QStringLiteral("x.png: the file is empty"),
                                    which.endsWith("terminal")),
               1);
    } else {
      QWidget parent;
      std::optional<SaveAnswer> answer;
      WindowPrompts::Dialogs(&parent).saveChanges(QStringLiteral("x.png"),
                                                  QStringLiteral("closing"),
                                                  [&answer](SaveAnswer given) { answer = given; });
      // The answer comes through a callback that may run after saveChanges has returned, so the
      // event loop is run until it is there.
      QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
      QCOMPARE(*answer, SaveAnswer::Cancel);
    }
    QCOMPARE(seen, text);
  }

  void settingsWatcherSeesEveryKindOfWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pimbrel/pimbrel.conf"));
    SettingsWatcher watcher(path);  // creates the folder
    QSignalSpy changed(&watcher, &SettingsWatcher::changed);
    const auto replace = [&path](const QByteArray& contents) {
      // QSaveFile writes to a temporary file and renames it over the path on commit, so each call
      // puts a different file at the same name. A watch tied to the earlier file alone would miss
      // the next change.
      QSaveFile file(path);
      file.open(QIODevice::WriteOnly);
      file.write(contents);
      return file.commit();
    };
    QVERIFY(replace("[Startup]\nA=1\n"));  // created by a rename
    // The counts are exact and add up through the test: one write must give one signal, and the
    // next write waits until the previous signal has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 5000);
    QVERIFY(replace("[Startup]\nA=2\n"));  // replaced by a rename
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 5000);
    {
      // The block ends the file's life, and with it come the flush and the close; until then the
      // text may still sit in the buffer.
      QFile file(path);  // written in place, after a rename
      QVERIFY(file.open(QIODevice::Append));
      file.write("B=3\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, 5000);
    // Removing the file counts as a change like any other.
    QVERIFY(QFile::remove(path));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 4, 5000);
  }
};

// The macro supplies main() with the application object that the widgets need. The class is
// defined in a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(HostUnitsTest)
#include "host_units_test.moc"
