// The plug-in's dialog in a GIMP with windows on a virtual display, driven with xdotool as a
// user drives it: the preview follows the tolerance while its value keeps changing, toggling
// Invert moves nothing, and Auto chooses the tolerance that a script's tolerance 0 chooses.
// One GIMP session for all of it.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <memory>
#include <random>

#include "tests/gimp/gimp_session.h"
#include "tests/robustness/x_display.h"

namespace keyfade::gimp::testing {
namespace {

using keyfade::test::XDisplay;

constexpr char kTitle[] = "Color key to alpha";
constexpr char kUpdateLine[] = "keyfade-gimp: preview update";
constexpr char kScreen[] = "0,200,0";  // the border's color, which the dialog starts keying

// A green screen 1200 x 800 with a noisy subject: every pixel of it differs from its
// neighbours, so that the preview's scaled pixels count otherwise than the layer's.
QImage ScreenImage() {
  QImage image(1200, 800, QImage::Format_RGB888);
  image.fill(QColor(0, 200, 0));
  std::mt19937 random(27);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 100; y < 700; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 150; x < 1050; ++x) {
      const bool nearScreen = byte(random) < 100;
      row[3 * x] = static_cast<uchar>(nearScreen ? byte(random) / 4 : byte(random));
      row[3 * x + 1] = static_cast<uchar>(nearScreen ? 140 + byte(random) / 5 : byte(random) / 2);
      row[3 * x + 2] = static_cast<uchar>(byte(random) / 3);
    }
  }
  return image;
}

QString Save(const char* name) {
  return QStringLiteral(
             "(file-png-save2 RUN-NONINTERACTIVE img drw \"%1\" \"%1\" 0 9 0 0 0 0 0 0 1)")
      .arg(QLatin1String(name));
}

constexpr char kLoad[] =
    "(img (car (file-png-load RUN-NONINTERACTIVE \"screen.png\" \"screen.png\"))) "
    "(drw (car (gimp-image-get-active-drawable img)))";

// What the session saw.
struct Session {
  std::unique_ptr<XDisplay> display;
  std::unique_ptr<GimpSession> gimp;
  QString failure;  // why the session could not be run, if it could not
  QString output;   // everything GIMP and the plug-in wrote
  int updatesWhileChanging = -1;
  // The controls above Invert: at first, after Invert off, after Invert on.
  QList<QImage> controls;
  QImage dialogResult, scriptResult;
};

// The window as the screen shows it, written to `path` too.
QImage Shot(const XDisplay& display, const QString& window, const QString& path) {
  QProcess import;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display.name());
  import.setProcessEnvironment(environment);
  import.start(QStringLiteral("import"), {QStringLiteral("-window"), window, path});
  if (!import.waitForFinished(20'000)) {
    import.kill();
    import.waitForFinished(5000);
    return {};
  }
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The controls above Invert (the keys, the key type, the tolerance): Invert changes nothing
// in them, so they must not move. The preview lies to their left.
QImage ControlsAboveInvert(const QImage& shot) {
  if (shot.width() < 700 || shot.height() < 200) return {};
  return shot.copy(shot.width() - 600, 0, 600, 170);
}

// Reads what GIMP wrote so far into `output`, for `ms`.
void Drain(QProcess& gimp, QString& output, int ms) {
  const QDeadlineTimer deadline(ms);
  do {
    gimp.waitForReadyRead(std::max<qint64>(1, std::min<qint64>(50, deadline.remainingTime())));
    output += QString::fromLocal8Bit(gimp.readAll());
  } while (!deadline.hasExpired());
}

bool WaitFor(QProcess& gimp, QString& output, const QString& text, int ms) {
  const QDeadlineTimer deadline(ms);
  while (!output.contains(text) && !deadline.hasExpired() && gimp.state() == QProcess::Running) {
    Drain(gimp, output, 100);
  }
  return output.contains(text);
}

void Drive(Session& s, QProcess& gimp) {
  XDisplay& x = *s.display;
  const QStringList windows = x.waitForWindows(QLatin1String(kTitle), 1, 180'000);
  if (windows.isEmpty()) {
    s.failure = QStringLiteral("the dialog did not appear");
    return;
  }
  const QString window = windows.first();
  if (!WaitFor(gimp, s.output, QLatin1String(kUpdateLine), 60'000)) {
    s.failure = QStringLiteral("the preview was never drawn");
    return;
  }
  Drain(gimp, s.output, 1000);  // the dialog settles
  // The pointer out of the way, so that no widget under it lights up or shows a tooltip.
  x.xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
  x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
  const QString folder = s.gimp->folder() + QLatin1Char('/');
  const QString shot = qEnvironmentVariable("KEYFADE_GIMP_DIALOG_SHOT");
  if (!shot.isEmpty()) Shot(x, window, shot);

  // Invert starts on; off, then on again.
  s.controls << ControlsAboveInvert(Shot(x, window, folder + QStringLiteral("invert-0.png")));
  for (int i = 1; i <= 2; ++i) {
    x.key(QStringLiteral("alt+i"));
    Drain(gimp, s.output, 700);
    s.controls << ControlsAboveInvert(
        Shot(x, window, folder + QStringLiteral("invert-%1.png").arg(i)));
  }

  // The tolerance's value changes every 40 ms for 1.6 s, as under a dragging pointer.
  x.key(QStringLiteral("alt+l"));
  Drain(gimp, s.output, 700);
  const int before = static_cast<int>(s.output.count(QLatin1String(kUpdateLine)));
  x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
             QStringLiteral("--repeat"), QStringLiteral("40"), QStringLiteral("--repeat-delay"),
             QStringLiteral("40"), QStringLiteral("Up")});
  Drain(gimp, s.output, 20);
  s.updatesWhileChanging = static_cast<int>(s.output.count(QLatin1String(kUpdateLine))) - before;
  Drain(gimp, s.output, 700);

  x.key(QStringLiteral("alt+u"));
  Drain(gimp, s.output, 700);
  x.key(QStringLiteral("alt+o"));
}

const Session& TheSession() {
  static const std::unique_ptr<Session> session = [] {
    auto s = std::make_unique<Session>();
    s->display = std::make_unique<XDisplay>(QStringLiteral("1600x1000x24"));
    if (!s->display->available()) {
      s->failure = QStringLiteral("no virtual display: ") + s->display->serverReport();
      return s;
    }
    s->gimp = std::make_unique<GimpSession>(QStringLiteral(KEYFADE_GIMP_PLUGIN));
    if (!s->gimp->ready()) {
      s->failure = s->gimp->error();
      return s;
    }
    const QString folder = s->gimp->folder() + QLatin1Char('/');
    ScreenImage().save(folder + QStringLiteral("screen.png"));
    // The dialog starts from its own settings (no last run): the border's color removed.
    const QStringList commands = {
        QStringLiteral("(let* (%1) (plug-in-keyfade2 RUN-INTERACTIVE img drw '(0 0 0) 0 128 0 0 "
                       "0 1 0 0 255 0 0 0 0 #()) %2)")
            .arg(QLatin1String(kLoad), Save("dialog.png")),
        QStringLiteral("(let* (%1) (plug-in-keyfade2 RUN-NONINTERACTIVE img drw '(%2) 0 0 0 1 0 "
                       "1 0 0 255 0 0 0 0 #()) %3)")
            .arg(QLatin1String(kLoad), QString(QLatin1String(kScreen)).replace(u',', u' '),
                 Save("script.png")),
    };
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KEYFADE_GIMP_TIMING"), QStringLiteral("1"));
    QProcess gimp;
    s->gimp->StartWithDisplay(gimp, commands, s->display->name(), environment);
    if (!gimp.waitForStarted(30'000)) {
      s->failure = QStringLiteral("GIMP did not start");
      return s;
    }
    Drive(*s, gimp);
    // After OK the first command saves, the second keys by script, and GIMP quits.
    if (!gimp.waitForFinished(120'000)) {
      gimp.kill();
      gimp.waitForFinished(10'000);
      if (s->failure.isEmpty()) s->failure = QStringLiteral("GIMP did not end");
    }
    s->output += QString::fromLocal8Bit(gimp.readAll());
    s->dialogResult = QImage(folder + QStringLiteral("dialog.png"));
    s->scriptResult = QImage(folder + QStringLiteral("script.png"));
    return s;
  }();
  return *session;
}

class GimpDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Session& s = TheSession();
    ASSERT_TRUE(s.failure.isEmpty()) << s.failure.toStdString() << "\nGIMP said:\n"
                                     << s.output.toStdString();
  }
};

// GIMP's own filters follow a slider while it moves; the preview must not wait for the
// changes to rest.
TEST_F(GimpDialogTest, PreviewFollowsTheToleranceWhileItChanges) {
  EXPECT_GE(TheSession().updatesWhileChanging, 10);
}

TEST_F(GimpDialogTest, TogglingInvertMovesNothing) {
  const QList<QImage>& controls = TheSession().controls;
  ASSERT_EQ(controls.size(), 3);
  ASSERT_FALSE(controls[0].isNull());
  EXPECT_TRUE(controls[1] == controls[0]) << "Invert off moved the controls";
  EXPECT_TRUE(controls[2] == controls[0]) << "Invert on again moved the controls";
}

// Auto and OK in the dialog give the bytes of a script's tolerance 0 with the same settings.
TEST_F(GimpDialogTest, AutoChoosesAsTheScriptsToleranceZero) {
  const Session& s = TheSession();
  ASSERT_FALSE(s.dialogResult.isNull());
  ASSERT_FALSE(s.scriptResult.isNull());
  EXPECT_EQ(s.dialogResult.convertToFormat(QImage::Format_RGBA8888),
            s.scriptResult.convertToFormat(QImage::Format_RGBA8888));
}

}  // namespace
}  // namespace keyfade::gimp::testing
