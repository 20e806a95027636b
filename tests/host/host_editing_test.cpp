// The host's window as an editor, in process on a private bus: undo and redo of filter runs
// and of other peers' changes, saving by extension, the "Save changes?" prompts, and
// requests that come while a save runs or a question is open. The dialogs are answered
// through the window's prompt seam (at once, or later when a test holds them); a filter run
// is a hand-over to a panel no one owns, during which the planes change as a filter would
// change them. A save is held on its thread where a test must act while it runs.
#include <tiffio.h>
#include <unistd.h>

#include <QAction>
#include <QDBusConnection>
#include <QDir>
#include <QImageReader>
#include <QMenu>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "host/application_service.h"
#include "host/edit_history.h"
#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_service.h"
#include "host/host_window.h"
#include "host/image_view.h"
#include "imageio/write_image.h"
#include "platform/dbus/dbus_types.h"
#include "tests/host/test_memfd.h"

using namespace keyfade;

namespace {

// Small enough to compare as text, with width and height apart so that swapped axes show. The
// mattes of Expected() rely on it: x * 100 reaches 200 and y * 200 + 10 reaches 210, both within a
// byte.
constexpr int kWidth = 3;
constexpr int kHeight = 2;

// The fixture's planes: colours that differ per pixel, alpha 255 (an opaque photo).
QImage Photo() {
  // Pixel (2, 1), for instance, is 81, 140, 8 with alpha 255.
  QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.setPixelColor(x, y, QColor(40 * x + y, 200 - 30 * x, 7 * y + 1, 255));
  return image;
}

// The four channels as "r,g,b,a r,g,b,a ...": what the tables compare.
QString Planes(const QImage& rgba) {
  // Converting first gives bytes in the order r, g, b, a whatever the image's own format, so
  // images read back from different file types can be compared.
  const QImage image = rgba.convertToFormat(QImage::Format_RGBA8888);
  QStringList pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const uchar* p = image.constScanLine(y) + 4 * x;
      // The photo's first pixel reads "0,200,1,255".
      pixels << QStringLiteral("%1,%2,%3,%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
    }
  return pixels.join(' ');
}

// The planes of a state named in a table: "photo", the photo's alpha set to a filter run's
// matte ("run1", "run2"), or inverted ("photo~", "run1~").
QString Expected(const QString& name) {
  // Every state starts from the photo and has just its alpha changed, so the colours must come
  // through each run, undo and save. A name it does not know gives the plain photo.
  QImage image = Photo();
  const bool inverted = name.endsWith('~');
  const QString base = inverted ? name.chopped(1) : name;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uchar& alpha = image.scanLine(y)[4 * x + 3];
      // Alpha 0, 100, 200 across each row. The other run gives 10 in the top row and 210 in the
      // bottom one, so the two cannot be confused.
      if (base == "run1") alpha = uchar(x * 100);
      if (base == "run2") alpha = uchar(y * 200 + 10);
      // Comes after the runs because it inverts their result: "run1~" has 255, 155, 55 in each
      // row.
      if (inverted) alpha = uchar(255 - alpha);
    }
  return Planes(image);
}

// A TIFF's four channels as stored (8-bit RGBA, contiguous), in the form of Planes().
QString TiffPlanes(const QString& path) {
  // Reads the stored samples with libtiff itself, so that no image plugin can convert them on the
  // way. A failure comes back as a text, which matches no planes and names the cause in the test's
  // output.
  TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
  if (!tiff) return QStringLiteral("unreadable");
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 0, extras = 0, *extra = nullptr;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // The list of extra samples belongs to the open file, so it is used before TIFFClose().
  TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extras, &extra);
  QImage image(int(width), int(height), QImage::Format_RGBA8888);
  // The count is tested before the first entry is read, since without extra samples the pointer
  // stays null. Unassociated alpha means that the colours are not multiplied by it.
  bool ok = samples == 4 && extras == 1 && extra[0] == EXTRASAMPLE_UNASSALPHA;
  // Rows are read straight into the image, and the first one that fails ends the loop and decides
  // the result.
  for (std::uint32_t y = 0; ok && y < height; ++y)
    ok = TIFFReadScanline(tiff, image.scanLine(int(y)), y, 0) == 1;
  TIFFClose(tiff);
  return ok ? Planes(image) : QStringLiteral("not 8-bit RGBA with unassociated alpha");
}

// Takes the matte from the text of Expected(), so that what a filter run applies and what the
// tests compare have one source. "run1" gives 0, 100, 200, 0, 100, 200, row by row as SetChannel()
// is handed it.
std::vector<std::uint8_t> AlphaOf(const QString& name) {
  const QByteArray text = Expected(name).toLatin1();
  std::vector<std::uint8_t> alpha;
  for (const QByteArray& pixel : text.split(' '))
    alpha.push_back(std::uint8_t(pixel.split(',')[3].toInt()));
  return alpha;
}

// Matches the start of the text without its '&', since some texts go on: "Undo" finds "Undo Color
// key to alpha", and "next.png" finds its entry in Open Recent. The first match wins, and null
// means there is none.
QAction* ActionNamed(QWidget& window, const QString& text) {
  for (QAction* a : window.findChildren<QAction*>())
    if (a->text().remove('&').startsWith(text)) return a;
  return nullptr;
}

// A document, a panel and a window whose dialogs answer from fields of this fixture: at once,
// or, with `holdSaveQuestions`, once the test calls `AnswerSaveQuestion`.
struct Editor {
  HostDocument document;
  HeldPanel panel{QDBusConnection::sessionBus(), 1000};
  HostWindow window{document, panel};
  SaveAnswer answer = SaveAnswer::Cancel;
  bool confirmAnswer = true;
  bool holdSaveQuestions = false;
  std::vector<std::function<void(SaveAnswer)>> heldAnswers;
  QString savePath;  // what the Save As dialog returns
  QString openPath;
  QStringList asked;  // every prompt, in order
  QStringList errors;
  QStringList questions;  // the text of every confirmation asked
  QSemaphore saveGate;    // a held save writes once this is released
  bool holdSaves = false;

  Editor() {
    WindowPrompts prompts;
    prompts.saveChanges = [this](const QString& name, const QString& purpose,
                                 std::function<void(SaveAnswer)> done) {
      asked << "save changes to " + name + " before " + purpose;
      if (holdSaveQuestions)
        heldAnswers.push_back(std::move(done));
      else
        done(answer);
    };
    prompts.confirm = [this](const QString& title, const QString& text, const QString&,
                             std::function<void(bool)> done) {
      asked << title;
      questions << text;
      done(confirmAnswer);
    };
    prompts.chooseSavePath = [this](const QString&, std::function<void(const QString&)> done) {
      asked << "save as";
      done(savePath);
    };
    prompts.chooseOpenPath = [this](const QString&, std::function<void(const QString&)> done) {
      done(openPath);
    };
    prompts.error = [this](const QString&, const QString& text, const QString& details) {
      errors << text + " " + details;
    };
    window.SetPrompts(prompts);
    // Bounded: a test that forgets to release its save goes on after 10 s.
    window.SetSaveHook([this] {
      if (holdSaves) saveGate.tryAcquire(1, 10000);
    });
  }
  ~Editor() { saveGate.release(); }

  // Waits (bounded) until every request has run and no save is under way.
  bool Settle(int ms = 10000) {
    return QTest::qWaitFor([&] { return window.idle() && !window.saving(); }, ms);
  }
  // Save As `path`, to its end: true when it wrote the file without an error.
  bool SaveTo(const QString& path) {
    const int before = int(errors.size());
    window.SaveTo(path);
    return Settle() && errors.size() == before;
  }
  bool OpenAsked(const QString& path) {
    const QString before = document.path();
    window.RequestOpen(path);
    return Settle() && document.path() == QFileInfo(path).absoluteFilePath() &&
           before != document.path();
  }
  void AnswerSaveQuestion(SaveAnswer given) {
    auto done = std::move(heldAnswers.front());
    heldAnswers.erase(heldAnswers.begin());
    done(given);
  }

  // One filter run: attaches, leaves `alpha` as the image's alpha (through `via` first, as a
  // live update would), and ends.
  bool FilterRun(const QString& result, const QString& via = QString()) {
    bool ended = false;
    // Returns at once and leaves the panel busy. The attempt ends later in the event loop, when
    // the bus answers that the name has no owner.
    panel.HandOver({QStringLiteral(":1.9999"), QStringLiteral("/Keyfade_Panel")},
                   [&ended](const QDBusError&) { ended = true; });
    // The changes below count as a filter's only while the panel is held, so the run is given up
    // if it is not.
    if (!panel.busy()) return false;
    // The in-between state goes in first and the result last, both within one hand-over, so the
    // history should see one step. An empty via is skipped.
    for (const QString& step : {via, result}) {
      if (step.isEmpty()) continue;
      // The vector is a temporary that lives until the end of this statement, long enough for the
      // call to read from it.
      document.image().SetChannel(Channel::Alpha, AlphaOf(step).data());
      document.MarkChanged();
    }
    // Runs the event loop until the callback has come and the panel is free. Waiting for both lets
    // the window finish the step before the caller looks at it.
    return QTest::qWaitFor([&] { return ended && !panel.busy(); }, 5000);
  }

  QString Now() const { return Planes(document.image().image()); }
};

}  // namespace

class HostEditingTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // Writes the photo afresh under the name, replacing what an earlier row saved there. A failed
  // save gives an empty path, which makes the OpenFile() that follows fail.
  QString Fixture(const QString& name) {
    const QString path = dir_.filePath(name);
    if (!Photo().save(path)) return QString();
    return path;
  }

 private Q_SLOTS:
  void initTestCase() {
    RegisterDBusTypes();
    QVERIFY(dir_.isValid());
    // Set before the first window is made, so that recent files and view choices go into the
    // temporary folder and not into the settings of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
  }

  void undoRedo_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");  // the planes after each action
    QTest::addColumn<int>("budgetStates");   // how many states the history may hold; 0: the default
    QTest::addColumn<QStringList>("notes");  // the status note after each action, "" for any
    QTest::newRow("Ok, then undo and redo")
        << QStringList{"run1", "undo", "redo"} << QStringList{"run1", "photo", "run1"} << 0
        << QStringList();
    // The second undo finds nothing and changes nothing: the live change was part of the one step.
    QTest::newRow("closed after live changes: one step")
        << QStringList{"run2 via run1", "undo", "undo"} << QStringList{"run2", "photo", "photo"}
        << 0 << QStringList();
    // The run ends on the planes it began with, so it leaves no step, although the image changed
    // in between.
    QTest::newRow("Cancel restored the image: no step")
        << QStringList{"photo via run1", "undo"} << QStringList{"photo", "photo"} << 0
        << QStringList();
    QTest::newRow("Invert alpha is a step")
        << QStringList{"run1", "invert", "undo", "undo", "redo", "redo"}
        << QStringList{"run1", "run1~", "run1", "photo", "run1", "run1~"} << 0 << QStringList();
    QTest::newRow("two runs, two undos")
        << QStringList{"run1", "run2", "undo", "undo"}
        << QStringList{"run1", "run2", "run1", "photo"} << 0 << QStringList();
    // The redo after "run2" does nothing, because the undone step is gone; the later undo and redo
    // move over "run2".
    QTest::newRow("a new step clears redo")
        << QStringList{"run1", "undo", "run2", "redo", "undo", "redo"}
        << QStringList{"run1", "photo", "run2", "run2", "photo", "run2"} << 0 << QStringList();
    // With room for one state, the second run pushes out the photo. The first undo gives "run1"
    // and the next has nothing left, so the photo does not come back.
    QTest::newRow("the memory bound lets the oldest step go")
        << QStringList{"run1", "run2", "undo", "undo"}
        << QStringList{"run1", "run2", "run1", "run1"} << 1
        << QStringList{"", "The undo history is full: 1 oldest step(s) can no longer be undone.",
                       "", ""};
  }

  void undoRedo() {
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QFETCH(int, budgetStates);
    QFETCH(QStringList, notes);
    Editor editor;
    editor.document.Replace(Photo(), QString());
    if (budgetStates > 0)
      editor.window.SetHistoryBudget(budgetStates * EditHistory::BytesOf(editor.document.image()));
    for (int i = 0; i < actions.size(); ++i) {
      // An entry such as "run2 via run1" splits into three words: the first is the result, the
      // third the state passed on the way.
      const QStringList words = actions[i].split(' ');
      if (words[0] == "undo")
        editor.window.Undo();
      else if (words[0] == "redo")
        editor.window.Redo();
      else if (words[0] == "invert")
        editor.window.InvertAlpha();
      else
        QVERIFY(editor.FilterRun(words[0], words.size() == 3 ? words[2] : QString()));
      QCOMPARE(editor.Now(), Expected(expected[i]));
      // Unsaved exactly when not back at the opened planes.
      QCOMPARE(editor.document.modified(), expected[i] != "photo");
      // An empty entry means that the note does not matter at that step.
      if (!notes.isEmpty() && !notes[i].isEmpty()) QCOMPARE(editor.window.StatusNote(), notes[i]);
    }
  }

  void undoAndRedoWaitForTheFilter() {
    Editor editor;
    editor.document.Replace(Photo(), QString());
    QVERIFY(editor.FilterRun("run1"));
    // The same action object is looked at throughout; the window changes its text and state and
    // does not replace it.
    QAction* undo = ActionNamed(editor.window, "Undo");
    QVERIFY(undo && undo->isEnabled());
    QCOMPARE(undo->text().remove('&'), QStringLiteral("Undo Color key to alpha"));
    // Made directly and not through FilterRun(), which would return after the run has ended. Until
    // the event loop turns, the panel stays held and the test can look at the window.
    editor.panel.HandOver({QStringLiteral(":1.9999"), QStringLiteral("/Keyfade_Panel")},
                          [](const QDBusError&) {});
    QVERIFY(!undo->isEnabled());
    // The call goes past the disabled menu entry, so the window itself has to refuse.
    editor.window.Undo();  // refused while attached
    QCOMPARE(editor.Now(), Expected("run1"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor.panel.busy(), 5000);
    // The second run changed nothing, so the step of the first can still be undone.
    QVERIFY(undo->isEnabled());
  }

  void save_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("confirm");       // the answer to "Save as JPEG?"
    QTest::addColumn<QString>("written");    // the file expected, "" for none
    QTest::addColumn<QByteArray>("format");  // as the file reads back
    QTest::addColumn<bool>("exact");         // reads back with all four channels byte for byte
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("error");
    QTest::newRow("png") << "x.png" << true << "x.png" << QByteArray("png") << true << QStringList()
                         << false;
    QTest::newRow("webp, lossless")
        << "x.webp" << true << "x.webp" << QByteArray("webp") << true << QStringList() << false;
    QTest::newRow("tif") << "x.tif" << true << "x.tif" << QByteArray("tiff") << true
                         << QStringList() << false;
    QTest::newRow("upper-case extension")
        << "X.PNG" << true << "X.PNG" << QByteArray("png") << true << QStringList() << false;
    QTest::newRow("jpg asks, then writes a JPEG")
        << "x.jpg" << true << "x.jpg" << QByteArray("jpeg") << false << QStringList{"Save as JPEG?"}
        << false;
    QTest::newRow("jpg, the question declined")
        << "x.jpg" << false << "" << QByteArray() << false << QStringList{"Save as JPEG?"} << false;
    QTest::newRow("bmp asks") << "x.bmp" << true << "x.bmp" << QByteArray("bmp") << false
                              << QStringList{"Save as BMP?"} << false;
    // A name without an extension gets ".png" added, while the next row shows that an unknown
    // extension is refused and not replaced.
    QTest::newRow("no extension becomes png")
        << "x" << true << "x.png" << QByteArray("png") << true << QStringList() << false;
    QTest::newRow("an unknown extension is refused")
        << "x.xyz" << true << "" << QByteArray() << false << QStringList() << true;
    QTest::newRow("a folder that is a file")
        << "file/x.png" << true << "" << QByteArray() << false << QStringList() << true;
    QTest::newRow("a read-only folder")
        << "read-only/x.png" << true << "" << QByteArray() << false << QStringList() << true;
  }

  void save() {
    QFETCH(QString, name);
    QFETCH(bool, confirm);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    QFETCH(bool, exact);
    QFETCH(QStringList, asked);
    QFETCH(bool, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (name.startsWith("file/")) {
      QFile file(folder.filePath("file"));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (name.startsWith("read-only/")) {
      if (geteuid() == 0) QSKIP("root writes into a read-only folder");
      QVERIFY(QDir(folder.path()).mkdir("read-only"));
      QVERIFY(
          QFile::setPermissions(folder.filePath("read-only"), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QStringList before =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    Editor editor;
    editor.confirmAnswer = confirm;
    editor.document.Replace(Photo(), QString());
    editor.window.InvertAlpha();  // every alpha 0: the colour under it must survive
    const QString keyed = editor.Now();
    editor.window.SaveTo(folder.filePath(name));
    QVERIFY(editor.Settle());
    QCOMPARE(editor.asked, asked);
    QCOMPARE(!editor.errors.isEmpty(), error);
    const QStringList after =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (written.isEmpty()) {
      QCOMPARE(after, before);  // nothing left behind
      QVERIFY(editor.document.modified());
      return;
    }
    QImageReader reader(folder.filePath(written));
    QCOMPARE(reader.format(), format);
    const QImage back = reader.read();
    QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(back.size(), QSize(kWidth, kHeight));
    if (exact) {
      QCOMPARE(format == "tiff" ? TiffPlanes(folder.filePath(written)) : Planes(back), keyed);
      QVERIFY(!editor.document.modified());
      QCOMPARE(editor.document.path(), QFileInfo(folder.filePath(written)).absoluteFilePath());
    } else {
      QVERIFY(!back.hasAlphaChannel() ||
              back.convertToFormat(QImage::Format_RGBA8888).pixelColor(0, 0).alpha() == 255);
      QVERIFY(editor.document.modified());  // the transparency is not in the file
    }
  }

  void saveWritesTheCurrentFileOrAsksWhereItCannotHoldTheImage() {
    Editor editor;
    const QString png = Fixture("current.png");
    QVERIFY(!editor.window.OpenFile(png).has_value());
    editor.window.InvertAlpha();
    QVERIFY(editor.window.isWindowModified());
    editor.window.Save();
    QVERIFY(editor.Settle());
    QVERIFY(editor.asked.isEmpty());
    QCOMPARE(Planes(QImage(png)), Expected("photo~"));
    QVERIFY(!editor.window.isWindowModified());

    const QString jpeg = dir_.filePath("current.jpg");
    QVERIFY(Photo().save(jpeg));
    QVERIFY(!editor.window.OpenFile(jpeg).has_value());
    editor.window.InvertAlpha();  // now transparent: a JPEG cannot hold it
    editor.savePath = dir_.filePath("chosen.png");
    editor.window.Save();
    QVERIFY(editor.Settle());
    QCOMPARE(editor.asked, QStringList{"save as"});
    QCOMPARE(editor.document.path(), editor.savePath);
  }

  void prompt_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("wentOn");  // the window closed, or the other image opened
    QTest::addColumn<bool>("saved");   // the keyed image is in its file
    for (const char* action : {"quit", "close", "open", "drop"}) {
      for (int answer :
           {int(SaveAnswer::Save), int(SaveAnswer::Discard), int(SaveAnswer::Cancel)}) {
        // Indexed by the answer's number, which relies on SaveAnswer counting Save, Discard,
        // Cancel from 0.
        const char* names[] = {"Save", "Discard", "Cancel"};
        // Without changes the answer plays no part: nothing is asked, the action goes ahead and
        // the file stays as it was.
        QTest::addRow("%s, unmodified, %s", action, names[answer])
            << action << false << answer << false << true << false;
        // With changes, Save and Discard go ahead and Cancel stays; the file is written for Save
        // alone.
        QTest::addRow("%s, modified, %s", action, names[answer])
            << action << true << answer << true << (answer != int(SaveAnswer::Cancel))
            << (answer == int(SaveAnswer::Save));
      }
    }
  }

  void prompt() {
    QFETCH(QString, action);
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, wentOn);
    QFETCH(bool, saved);
    const QString path = Fixture("prompted.png");
    const QString other = Fixture("other.png");
    Editor editor;
    editor.answer = SaveAnswer(answer);
    editor.openPath = other;
    QVERIFY(!editor.window.OpenFile(path).has_value());
    if (modified) editor.window.InvertAlpha();
    editor.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor.window));

    if (action == "quit") {
      ActionNamed(editor.window, "Quit")->trigger();
    } else if (action == "close") {
      editor.window.close();
    } else if (action == "open") {
      ActionNamed(editor.window, "Open\u2026")->trigger();
    } else {
      QVERIFY(editor.window.Drop({QUrl::fromLocalFile(other)}));
      QVERIFY(editor.asked.isEmpty());  // not inside the drop's own handling
      QTest::qWait(50);
    }
    QVERIFY(editor.Settle());
    const QString purpose = action == "quit" || action == "close"
                                ? QStringLiteral("closing")
                                : QStringLiteral("opening \u201cother.png\u201d");
    QCOMPARE(editor.asked,
             asked ? QStringList{"save changes to prompted.png before " + purpose} : QStringList());
    if (action == "quit" || action == "close")
      QTRY_COMPARE_WITH_TIMEOUT(!editor.window.isVisible(), wentOn, 2000);
    else
      QTRY_COMPARE_WITH_TIMEOUT(editor.document.path() == QFileInfo(other).absoluteFilePath(),
                                wentOn, 2000);
    QCOMPARE(Planes(QImage(path)), Expected(saved ? "photo~" : "photo"));
  }

  // Every way of opening reads the file first: "Save changes?" comes only for a file that
  // opens, and one that does not changes nothing.
  void checkThenAsk_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("readable");
    for (const char* way : {"open", "recent", "drop", "handed over"}) {
      QTest::addRow("%s, an image", way) << way << true;
      QTest::addRow("%s, not an image", way) << way << false;
    }
  }
  void checkThenAsk() {
    QFETCH(QString, way);
    QFETCH(bool, readable);
    const QString path = Fixture("current.png");
    const QString other = Fixture("next.png");
    Editor editor;
    editor.answer = SaveAnswer::Discard;
    editor.openPath = other;
    QVERIFY(!editor.window.OpenFile(other).has_value());  // into Open Recent
    QVERIFY(!editor.window.OpenFile(path).has_value());
    if (!readable) {
      QFile file(other);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("no image");
    }
    editor.window.InvertAlpha();
    editor.window.show();
    ApplicationService application(editor.window);
    if (way == "open") {
      ActionNamed(editor.window, "Open\u2026")->trigger();
    } else if (way == "recent") {
      QAction* next = ActionNamed(editor.window, "next.png");
      QVERIFY(next);
      next->trigger();
    } else if (way == "drop") {
      QVERIFY(editor.window.Drop({QUrl::fromLocalFile(other)}));
    } else {
      application.Open({QUrl::fromLocalFile(other).toString()}, {});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!editor.asked.isEmpty() || !editor.errors.isEmpty(), 2000);
    QVERIFY(editor.Settle());
    if (readable) {
      QCOMPARE(editor.asked,
               QStringList{"save changes to current.png before opening \u201cnext.png\u201d"});
      QCOMPARE(editor.document.path(), QFileInfo(other).absoluteFilePath());
      QVERIFY(editor.errors.isEmpty());
    } else {
      QVERIFY(editor.asked.isEmpty());
      QCOMPARE(editor.errors.size(), 1);
      QVERIFY2(editor.errors[0].contains("next.png: not an image of a known format."),
               qPrintable(editor.errors[0]));
      QCOMPARE(editor.document.path(), QFileInfo(path).absoluteFilePath());
      QCOMPARE(editor.Now(), Expected("photo~"));
      QVERIFY(editor.document.modified());
    }
  }

  // A save of a large image keeps the event loop turning: a probe timer fires while it is
  // written, and sees the busy cursor, the progress bar and the greyed menus. A close during
  // the save waits for the file. What is written is exact, and a PNG is the batch tool's.
  void saveKeepsTheWindowAnswering_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "big.png";
    QTest::newRow("webp") << "big.webp";
    QTest::newRow("tif") << "big.tif";
  }
  void saveKeepsTheWindowAnswering() {
    QFETCH(QString, name);
    QImage noise(1600, 1200, QImage::Format_RGBA8888);
    auto* words = reinterpret_cast<quint32*>(noise.bits());
    QRandomGenerator random(7);
    random.fillRange(words, noise.sizeInBytes() / 4);
    Editor editor;
    editor.document.Replace(noise, QString());
    editor.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor.window));
    QAction* saveAs = ActionNamed(editor.window, "Save As");
    auto* progress = editor.window.findChild<QProgressBar*>();
    QVERIFY(saveAs && progress && !progress->isVisible());

    int ticks = 0;
    bool busyCursor = false, progressShown = false, greyed = false, openDuringTheSave = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (++ticks != 1) return;
      busyCursor = QApplication::overrideCursor() &&
                   QApplication::overrideCursor()->shape() == Qt::BusyCursor;
      progressShown = progress->isVisible();
      greyed = !saveAs->isEnabled();
      QVERIFY(editor.window.saving());
      editor.window.close();  // waits for the save, then closes: nothing is unsaved
      openDuringTheSave = editor.window.saving() && editor.window.isVisible();
    });
    probe.start();
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(editor.SaveTo(path));
    probe.stop();
    QVERIFY(ticks >= 1);
    QVERIFY(busyCursor);
    QVERIFY(progressShown);
    QVERIFY(greyed);
    QVERIFY(openDuringTheSave);
    QTRY_VERIFY_WITH_TIMEOUT(!editor.window.isVisible(), 2000);
    QVERIFY(editor.asked.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!progress->isVisible());
    QVERIFY(!editor.document.modified());

    const QImage back = name.endsWith(".tif") ? QImage() : QImage(path);
    if (name.endsWith(".tif")) {
      QVERIFY(TiffPlanes(path) == Planes(noise));
    } else {
      QCOMPARE(back.convertToFormat(QImage::Format_RGBA8888), noise);
    }
    if (name.endsWith(".png")) {
      WriteSettings batch;  // keyfade-batch's defaults, on one thread
      WriteImageAtomically(noise, folder.filePath("batch.png"), batch);
      QFile host(path), reference(folder.filePath("batch.png"));
      QVERIFY(host.open(QIODevice::ReadOnly) && reference.open(QIODevice::ReadOnly));
      QVERIFY(host.readAll() == reference.readAll());
    }
  }

  // The texts a person reads after each step.
  void texts_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("Invert alpha leaves its own note") << "invert"
                                                      << "Inverted alpha.";
    QTest::newRow("the JPEG question names every format with alpha")
        << "jpeg"
        << "Save it as PNG, WebP or TIFF to keep transparency.";
    QTest::newRow("an empty file is called empty") << "empty"
                                                   << "empty.png: the file is empty.";
    QTest::newRow("an unreadable file says it once") << "text"
                                                     << "text.png: not an image of a known format.";
  }
  void texts() {
    QFETCH(QString, step);
    QFETCH(QString, text);
    Editor editor;
    QVERIFY(!editor.window.OpenFile(Fixture("texts.png")).has_value());
    QVERIFY(editor.FilterRun("run1"));
    editor.window.Redo();  // nothing to redo: the last note stays the filter's
    QString seen;
    if (step == "invert") {
      editor.window.InvertAlpha();
      seen = editor.window.StatusNote();
    } else if (step == "jpeg") {
      editor.confirmAnswer = false;
      editor.SaveTo(dir_.filePath("texts.jpg"));
      seen = editor.questions.value(0);
    } else {
      QFile file(dir_.filePath(step + ".png"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      if (step == "text") file.write("not an image");
      file.close();
      QVERIFY(!editor.OpenAsked(file.fileName()));
      seen = editor.errors.value(0);
      QCOMPARE(seen.count(QStringLiteral("cannot")), 0);
    }
    QVERIFY2(seen.contains(text), qPrintable(seen));
  }

  void openRecentKeepsTheLastTenNewestFirst() {
    Editor editor;
    QStringList opened;
    for (int i = 0; i < 12; ++i) {
      opened.prepend(QFileInfo(Fixture(QStringLiteral("recent%1.png").arg(i))).absoluteFilePath());
      QVERIFY(!editor.window.OpenFile(opened.first()).has_value());
    }
    QVERIFY(!editor.window.OpenFile(opened[3]).has_value());  // opened again: to the top, once
    opened.move(3, 0);
    QMenu* recent = nullptr;
    for (QMenu* menu : editor.window.findChildren<QMenu*>())
      if (menu->title().remove('&') == "Open Recent") recent = menu;
    QVERIFY(recent);
    QStringList listed;
    for (QAction* a : recent->actions())
      listed << a->text().section(QStringLiteral("  \u2014  "), 0, 0);
    QStringList expected;
    for (const QString& path : opened.mid(0, 10)) expected << QFileInfo(path).fileName();
    QCOMPARE(listed, expected);
    // A new window reads the same list back.
    Editor again;
    recent = nullptr;
    for (QMenu* menu : again.window.findChildren<QMenu*>())
      if (menu->title().remove('&') == "Open Recent") recent = menu;
    QCOMPARE(recent->actions().size(), 10);
    recent->actions().first()->trigger();
    QVERIFY(again.Settle());
    QCOMPARE(again.document.path(), opened.first());
  }

  void theOutlineChoiceIsRemembered() {
    // Both values are tried, so that a default cannot pass for a remembered choice.
    for (bool shown : {false, true}) {
      {
        // The block destroys this window before the next one is made, so the choice has to come
        // from the settings.
        Editor editor;
        QAction* outline = ActionNamed(editor.window, "Show selection outline");
        QVERIFY(outline && outline->isCheckable());
        // Set to the opposite first, because an action reports a change only when its state really
        // differs; setting it to what it already is would store nothing.
        outline->setChecked(!shown);
        outline->setChecked(shown);
        QCOMPARE(editor.window.view().outlineEnabled(), shown);
      }
      Editor next;
      QCOMPARE(next.window.view().outlineEnabled(), shown);
      QCOMPARE(ActionNamed(next.window, "Show selection outline")->isChecked(), shown);
    }
  }

  void quitWithAFilterAttachedAsksFirst() {
    Editor editor;
    QVERIFY(!editor.window.OpenFile(Fixture("attached.png")).has_value());
    editor.window.show();
    editor.panel.HandOver({QStringLiteral(":1.9999"), QStringLiteral("/Keyfade_Panel")},
                          [](const QDBusError&) {});
    editor.document.image().SetChannel(Channel::Alpha,
                                       AlphaOf("run1").data());  // the filter's preview
    editor.document.MarkChanged();
    editor.confirmAnswer = false;
    editor.window.close();
    QVERIFY(editor.Settle());
    QCOMPARE(editor.asked, QStringList{"End the filter?"});
    QVERIFY(editor.window.isVisible());
    // Going on: the preview is not what the user had, so nothing is asked to be saved.
    editor.confirmAnswer = true;
    editor.window.close();
    QVERIFY(editor.Settle());
    QCOMPARE(editor.asked, (QStringList{"End the filter?", "End the filter?"}));
    QTRY_VERIFY_WITH_TIMEOUT(!editor.window.isVisible(), 2000);
  }

  // Requests that come while a modified image is being saved wait for the save: its end marks
  // the image it wrote saved, so the request asks nothing, and an open then takes the new
  // file, whose own Save writes it and not the file just saved.
  void requestsDuringASaveWaitForIt_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("a drop") << "drop";
    QTest::newRow("a second start") << "handed over";
    QTest::newRow("File, Open") << "open";
  }
  void requestsDuringASaveWaitForIt() {
    QFETCH(QString, way);
    QTemporaryDir folder;
    const QString big = folder.filePath("big.png"), small = folder.filePath("small.png");
    QVERIFY(Photo().save(big) && Photo().save(small));
    Editor editor;
    editor.answer = SaveAnswer::Save;  // would write over the saved file, were it asked
    editor.openPath = small;
    QVERIFY(!editor.window.OpenFile(big).has_value());
    editor.window.InvertAlpha();
    editor.window.show();
    ApplicationService application(editor.window);
    editor.holdSaves = true;
    const QString saved = folder.filePath("dd.tif");
    editor.window.SaveTo(saved);
    QTRY_VERIFY_WITH_TIMEOUT(editor.window.saving(), 2000);
    if (way == "drop") {
      QVERIFY(editor.window.Drop({QUrl::fromLocalFile(small)}));
    } else if (way == "handed over") {
      application.Open({QUrl::fromLocalFile(small).toString()}, {});
    } else {
      // The menus are greyed while the save runs; the request would come once it has ended.
      QVERIFY(!ActionNamed(editor.window, "Open\u2026")->isEnabled());
      editor.window.RequestOpen(small);
    }
    QTest::qWait(100);
    QVERIFY(editor.window.saving());
    QCOMPARE(editor.document.path(), QFileInfo(big).absoluteFilePath());
    QVERIFY(editor.asked.isEmpty());
    editor.saveGate.release();
    QVERIFY(editor.Settle());
    QCOMPARE(editor.asked, QStringList());
    QCOMPARE(TiffPlanes(saved), Expected("photo~"));
    QCOMPARE(editor.document.path(), QFileInfo(small).absoluteFilePath());
    QVERIFY(!editor.document.modified());
    QCOMPARE(editor.window.windowTitle(), QStringLiteral("small.png[*] \u2014 pimbrel-host"));
    // Its own Save writes the new file; the one saved before stays as written.
    editor.holdSaves = false;
    editor.window.InvertAlpha();
    editor.window.Save();
    QVERIFY(editor.Settle());
    QCOMPARE(Planes(QImage(small)), Expected("photo~"));
    QCOMPARE(TiffPlanes(saved), Expected("photo~"));
    QCOMPARE(QImageReader(saved).size(), QSize(kWidth, kHeight));
  }

  // Closing or quitting during a save waits for it. The save marks saved the state it wrote:
  // nothing more to ask, unless the planes changed after it started.
  void closeDuringASaveWaitsForIt_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("changedMeanwhile");
    QTest::newRow("close") << "close" << false;
    QTest::newRow("quit") << "quit" << false;
    QTest::newRow("quit, changed during the save: asked") << "quit" << true;
  }
  void closeDuringASaveWaitsForIt() {
    QFETCH(QString, action);
    QFETCH(bool, changedMeanwhile);
    QTemporaryDir folder;
    const QString jpeg = folder.filePath("big.jpg");
    QVERIFY(Photo().save(jpeg));
    Editor editor;
    editor.answer = SaveAnswer::Cancel;
    QVERIFY(!editor.window.OpenFile(jpeg).has_value());
    editor.window.InvertAlpha();  // transparent now: Save asks where, and the test says
    const QString keyed = editor.Now();
    editor.savePath = folder.filePath("big.png");
    editor.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor.window));
    editor.holdSaves = true;
    editor.window.Save();
    QTRY_VERIFY_WITH_TIMEOUT(editor.window.saving(), 2000);
    if (action == "quit")
      ActionNamed(editor.window, "Quit")->trigger();
    else
      editor.window.close();
    if (changedMeanwhile) {  // as a peer's change over the bus would
      editor.document.image().SetChannel(Channel::Alpha, AlphaOf("run1").data());
      editor.document.MarkChanged();
    }
    QTest::qWait(100);
    QVERIFY(editor.window.isVisible());
    QCOMPARE(editor.asked, QStringList{"save as"});
    editor.saveGate.release();
    QVERIFY(editor.Settle());
    QCOMPARE(Planes(QImage(editor.savePath)), keyed);
    if (changedMeanwhile) {
      QCOMPARE(editor.asked, (QStringList{"save as", "save changes to big.png before closing"}));
      QVERIFY(editor.window.isVisible());  // Cancel
    } else {
      QCOMPARE(editor.asked, QStringList{"save as"});
      QTRY_VERIFY_WITH_TIMEOUT(!editor.window.isVisible(), 2000);
    }
  }

  // Opens that come while a question is open, or while a save runs, wait: one question is
  // asked, naming the file it is about, and the latest open wins.
  void opensThatComeTogetherAskOnce_data() {
    QTest::addColumn<QString>("during");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::newRow("a question is open, Discard") << "question" << int(SaveAnswer::Discard) << true;
    QTest::newRow("a question is open, Save") << "question" << int(SaveAnswer::Save) << true;
    QTest::newRow("a save runs") << "save" << int(SaveAnswer::Cancel) << false;
    QTest::newRow("a question is open, Discard, the latest does not open")
        << "question, unreadable" << int(SaveAnswer::Discard) << true;
  }
  void opensThatComeTogetherAskOnce() {
    QFETCH(QString, during);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QTemporaryDir folder;
    const QString current = folder.filePath("current.png");
    const QString first = folder.filePath("first.png"), latest = folder.filePath("latest.png");
    QVERIFY(Photo().save(current) && Photo().save(first) && Photo().save(latest));
    const bool unreadable = during.endsWith("unreadable");
    if (unreadable) {
      QFile file(latest);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("no image");
    }
    Editor editor;
    QVERIFY(!editor.window.OpenFile(current).has_value());
    editor.window.InvertAlpha();
    editor.window.show();
    ApplicationService application(editor.window);
    editor.holdSaveQuestions = true;
    if (during == "save") {
      editor.holdSaves = true;
      editor.window.Save();
      QTRY_VERIFY_WITH_TIMEOUT(editor.window.saving(), 2000);
    }
    application.Open({QUrl::fromLocalFile(first).toString()}, {});
    if (during != "save") QTRY_COMPARE_WITH_TIMEOUT(editor.heldAnswers.size(), 1u, 2000);
    application.Open({QUrl::fromLocalFile(latest).toString()}, {});
    QTest::qWait(100);
    if (during == "save") {
      editor.saveGate.release();
    } else {
      QCOMPARE(editor.heldAnswers.size(), 1u);  // not a second box over the first
      editor.AnswerSaveQuestion(SaveAnswer(answer));
    }
    QVERIFY(editor.Settle());
    QCOMPARE(editor.heldAnswers.size(), 0u);
    QCOMPARE(editor.asked,
             asked ? QStringList{"save changes to current.png before opening \u201cfirst.png\u201d"}
                   : QStringList());
    if (unreadable) {
      // Nothing opened; the changes are still there, and what comes next asks about them.
      QCOMPARE(editor.errors.size(), 1);
      QCOMPARE(editor.document.path(), QFileInfo(current).absoluteFilePath());
      QVERIFY(editor.document.modified());
      editor.window.close();
      QTRY_COMPARE_WITH_TIMEOUT(editor.heldAnswers.size(), 1u, 2000);
      QCOMPARE(editor.asked.last(), QStringLiteral("save changes to current.png before closing"));
      editor.AnswerSaveQuestion(SaveAnswer::Cancel);
      QVERIFY(editor.Settle());
      return;
    }
    QCOMPARE(editor.document.path(), QFileInfo(latest).absoluteFilePath());
    QVERIFY(!editor.document.modified());
    // What was saved is the image the question was about; what was discarded is not written.
    const bool written = during == "save" || SaveAnswer(answer) == SaveAnswer::Save;
    QCOMPARE(Planes(QImage(current)), Expected(written ? "photo~" : "photo"));
  }

  // Every change of the planes over the bus is a step of Undo: one per call from a peer, one
  // per run from a filter.
  void busChangesAreUndoSteps() {
    Editor editor;
    editor.document.Replace(Photo(), QString());
    HostService service(editor.document, editor.panel, QString());
    const auto send = [&](const QString& matte) {
      const std::vector<std::uint8_t> alpha = AlphaOf(matte);
      PlaneHandle plane{kWidth, kHeight, QDBusUnixFileDescriptor()};
      plane.fd.giveFileDescriptor(test::MemfdWith(
          QByteArray(reinterpret_cast<const char*>(alpha.data()), int(alpha.size()))));
      service.Pim_Setabuffer(plane);
    };
    send("run1");
    send("run2");
    QCOMPARE(editor.Now(), Expected("run2"));
    QCOMPARE(ActionNamed(editor.window, "Undo")->text().remove('&'),
             QStringLiteral("Undo Change by another program"));
    editor.window.Undo();
    QCOMPARE(editor.Now(), Expected("run1"));
    editor.window.Undo();
    QCOMPARE(editor.Now(), Expected("photo"));
    QVERIFY(!editor.document.modified());
    editor.window.Redo();
    QCOMPARE(editor.Now(), Expected("run1"));
    // A filter's live updates are one step, when it ends.
    editor.panel.HandOver({QStringLiteral(":1.9999"), QStringLiteral("/Keyfade_Panel")},
                          [](const QDBusError&) {});
    send("run2");
    send("photo~");
    QTRY_VERIFY_WITH_TIMEOUT(!editor.panel.busy(), 5000);
    QCOMPARE(editor.Now(), Expected("photo~"));
    editor.window.Undo();
    QCOMPARE(editor.Now(), Expected("run1"));
  }

  // An image opened after a start without one gets the window a start with it gets.
  void theFirstImageSizesTheWindow() {
    Editor editor;
    editor.window.resize(520, 420);
    editor.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor.window));
    QTemporaryDir folder;
    const QString path = folder.filePath("wide.png");
    QImage image(900, 500, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    QVERIFY(image.save(path));
    QVERIFY(editor.OpenAsked(path));
    const QSize space = editor.window.screen()->availableGeometry().size() * 0.85;
    QTRY_VERIFY_WITH_TIMEOUT(editor.window.width() > 520, 2000);
    QVERIFY(editor.window.width() <= space.width());
    QTRY_COMPARE_WITH_TIMEOUT(editor.window.view().zoom(),
                              std::min(1.0, double(space.width() - 40) / 900), 2000);
  }
};

// The tests open windows, menus and timers, which need the widget application that this main
// function sets up.
QTEST_MAIN(HostEditingTest)
#include "host_editing_test.moc"
