// Ok and Cancel, pressed on the panel on a virtual display, while the host fails, hangs,
// stops or dies at each of their calls: Cancel gives the host its start-up image or ends
// with the unhandled-failure report and status 1, making no call after the failing one;
// Ok always closes the panel.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QImage>
#include <QRandomGenerator>

#include "tests/robustness/bad_planes.h"
#include "tests/robustness/filter_run.h"
#include "tests/robustness/host_planes.h"
#include "tests/robustness/x_display.h"

namespace keyfade::test {
namespace {

const QString kTitle = QStringLiteral("Color key to alpha");
// The buttons' centres in the panel's client area.
constexpr int kOkX = 34, kCancelX = 420, kButtonsY = 234;

class OkCancel : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_.available()) GTEST_SKIP() << "needs Xvfb and xdotool";
  }

  // Opens the panel with the bad host run with `arguments`, runs its script, then presses
  // the button at `x`. Afterwards answers the failure report's box, if one comes, until
  // the filter ends. Returns whether a report box was seen.
  bool pressAndFinish(FilterRun& run, QStringList arguments, int x) {
    arguments << QStringLiteral("--panel") << QStringLiteral("sleep:1");
    EXPECT_TRUE(run.startBadHost(arguments));
    run.useDisplay(display_.name());
    run.startFilter();
    EXPECT_TRUE(run.waitForHostLine(QStringLiteral("script done")))
        << run.filterErrors().toStdString();
    const QStringList windows = display_.waitForWindows(kTitle, 1, kEndWithinMs);
    if (windows.isEmpty()) {
      ADD_FAILURE() << "the panel never showed on " << display_.name().toStdString() << ": "
                    << run.filterErrors().toStdString();
      return false;
    }
    display_.click(windows.first(), x, kButtonsY);
    bool box = false;
    const QDeadlineTimer deadline(kEndWithinMs);
    while (!run.waitForFilter(50) && !deadline.hasExpired()) {
      if (display_.waitForWindows(kTitle, 2, 0).size() >= 2) {
        box = true;
        display_.key(QStringLiteral("Return"));
      }
    }
    EXPECT_TRUE(run.waitForFilter(0)) << "the filter still runs after the button was pressed";
    return box;
  }

  XDisplay display_;
};

QString DigestOf(char channel) { return Digest(PatternPlane(channel, 3, 2)); }

TEST_F(OkCancel, CancelGivesTheHostItsStartUpImage) {
  FilterRun run;
  EXPECT_FALSE(pressAndFinish(run, {"--panel", "DoChange*3"}, kCancelX));
  EXPECT_EQ(run.filterExitCode(), 0) << run.filterErrors().toStdString();
  const QStringList log = run.hostLog().filter(QStringLiteral("plane "));
  ASSERT_EQ(log.size(), 7)
      << run.hostLog().join(u'\n').toStdString();  // three passes, then Cancel's four
  EXPECT_EQ(log[3], QStringLiteral("plane Pim_SetRbuffer 3x2 %1").arg(DigestOf('R')));
  EXPECT_EQ(log[4], QStringLiteral("plane Pim_SetGbuffer 3x2 %1").arg(DigestOf('G')));
  EXPECT_EQ(log[5], QStringLiteral("plane Pim_SetBbuffer 3x2 %1").arg(DigestOf('B')));
  EXPECT_EQ(log[6], QStringLiteral("plane Pim_Setabuffer 3x2 %1").arg(DigestOf('A')));
  EXPECT_NE(log[2], log[6]) << "the passes before Cancel should have changed the alpha plane";
  const QStringList calls = run.hostLog().filter(QStringLiteral("call "));
  ASSERT_GE(calls.size(), 2);
  EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"call pim_initmarquee", "call Pim_Refresh"}));
}

TEST_F(OkCancel, OkRunsOnePassAndCloses) {
  FilterRun run;
  EXPECT_FALSE(pressAndFinish(run, {}, kOkX));
  EXPECT_EQ(run.filterExitCode(), 0) << run.filterErrors().toStdString();
  const QStringList calls = run.hostLog().filter(QStringLiteral("call "));
  ASSERT_GE(calls.size(), 3);
  EXPECT_EQ(calls.mid(calls.size() - 3),
            (QStringList{"call Pim_Setabuffer", "call pim_initmarquee", "call Pim_Refresh"}));
}

struct ButtonFault {
  const char* member;
  const char* kind;
};

std::string Name(const testing::TestParamInfo<ButtonFault>& info) {
  return std::string(info.param.member) + "_" + info.param.kind;
}

class CancelFault : public OkCancel, public testing::WithParamInterface<ButtonFault> {};

TEST_P(CancelFault, IsReportedAndEndsTheFilter) {
  const ButtonFault f = GetParam();
  FilterRun run;
  const bool box =
      pressAndFinish(run, {"--fault", QStringLiteral("%1=%2").arg(f.member, f.kind)}, kCancelX);
  EXPECT_FALSE(run.filterCrashed()) << run.filterErrors().toStdString();
  EXPECT_EQ(run.filterExitCode(), 1) << run.filterErrors().toStdString();
  const QString kind = QString::fromLatin1(f.kind);
  if (kind == u"die") return;  // the report, or the host's departure, may come first
  EXPECT_TRUE(box) << "no report box";
  EXPECT_TRUE(run.filterReported(kind == u"error" ? 1007 : 1002))
      << run.filterErrors().toStdString();
  if (kind != u"stop") {
    const QStringList calls = run.hostLog().filter(QStringLiteral("call "));
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last(), QStringLiteral("call %1").arg(f.member))
        << "a call after the failing one";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, CancelFault,
    testing::Values(ButtonFault{"Pim_SetRbuffer", "hang"}, ButtonFault{"Pim_SetRbuffer", "error"},
                    ButtonFault{"Pim_SetRbuffer", "die"}, ButtonFault{"Pim_SetRbuffer", "stop"},
                    ButtonFault{"Pim_SetGbuffer", "hang"}, ButtonFault{"Pim_SetGbuffer", "error"},
                    ButtonFault{"Pim_SetBbuffer", "hang"}, ButtonFault{"Pim_SetBbuffer", "error"},
                    ButtonFault{"Pim_Setabuffer", "hang"}, ButtonFault{"Pim_Setabuffer", "error"},
                    ButtonFault{"pim_initmarquee", "hang"}, ButtonFault{"pim_initmarquee", "error"},
                    ButtonFault{"Pim_Refresh", "hang"}, ButtonFault{"Pim_Refresh", "error"},
                    ButtonFault{"Pim_Refresh", "die"}, ButtonFault{"Pim_Refresh", "stop"}),
    Name);

class OkFault : public OkCancel, public testing::WithParamInterface<ButtonFault> {};

// Ok's pass skips its failing calls and the panel closes all the same.
TEST_P(OkFault, StillCloses) {
  const ButtonFault f = GetParam();
  FilterRun run;
  EXPECT_FALSE(
      pressAndFinish(run, {"--fault", QStringLiteral("%1=%2").arg(f.member, f.kind)}, kOkX));
  EXPECT_FALSE(run.filterCrashed()) << run.filterErrors().toStdString();
  const QString kind = QString::fromLatin1(f.kind);
  if (kind == u"die") {  // the host's departure may end the filter first
    EXPECT_TRUE(run.filterExitCode() == 0 || run.filterExitCode() == 1);
    return;
  }
  EXPECT_EQ(run.filterExitCode(), 0) << run.filterErrors().toStdString();
  if (kind != u"stop") {
    for (const char* member : {"Pim_Setabuffer", "pim_initmarquee", "Pim_Refresh"}) {
      EXPECT_EQ(run.countHostLines(QStringLiteral("call %1").arg(member)), 1) << member;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, OkFault,
    testing::Values(ButtonFault{"Pim_Setabuffer", "hang"}, ButtonFault{"Pim_Setabuffer", "error"},
                    ButtonFault{"Pim_Setabuffer", "stop"}, ButtonFault{"Pim_Setabuffer", "die"},
                    ButtonFault{"pim_initmarquee", "hang"}, ButtonFault{"pim_initmarquee", "error"},
                    ButtonFault{"Pim_Refresh", "hang"}, ButtonFault{"Pim_Refresh", "error"}),
    Name);

// ---------------------------------------------------------------------------------------
// Cancel after a long session of picks, drags, key-type choices, slider moves and curve
// clicks gives the reference host back its image exactly, all four planes.

QString TestImage(const FilterRun& run) {
  QImage image(64, 48, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgba(4 * x, 5 * y, (x * y) % 256, 255 - 3 * x));
  }
  const QString path = run.file(QStringLiteral("session.png"));
  image.save(path);
  return path;
}

// One random user action on the panel, in its client coordinates.
QStringList RandomAction(QRandomGenerator& random, const QString& window) {
  const auto at = [&](int x, int y) {
    return QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                       QString::number(x), QString::number(y)};
  };
  switch (random.bounded(6)) {
    case 0:  // a pick: press and release on the preview
      return at(4 + random.bounded(240), 4 + random.bounded(210)) +
             QStringList{QStringLiteral("click"), QStringLiteral("1")};
    case 1: {  // a drag across the preview
      QStringList drag = at(4 + random.bounded(240), 4 + random.bounded(210)) +
                         QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
      for (int i = 0; i < 4; ++i) drag += at(4 + random.bounded(240), 4 + random.bounded(210));
      return drag + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
    }
    case 2:  // the tolerance slider's track
      return at(312 + random.bounded(106), 77) +
             QStringList{QStringLiteral("click"), QStringLiteral("1")};
    case 3:  // the curve switch, or its label
      return (random.bounded(2) == 0 ? at(316, 102) : at(360, 103)) +
             QStringList{QStringLiteral("click"), QStringLiteral("1")};
    case 4: {  // a key type from the list
      QStringList choose =
          at(410, 50) + QStringList{QStringLiteral("click"), QStringLiteral("1"),
                                    QStringLiteral("sleep"), QStringLiteral("0.1")};
      const int steps = random.bounded(5);
      for (int i = 0; i < steps; ++i) choose += {QStringLiteral("key"), QStringLiteral("Down")};
      return choose + QStringList{QStringLiteral("key"), QStringLiteral("Return")};
    }
    default:  // the swatch, which does nothing
      return at(322, 20) + QStringList{QStringLiteral("click"), QStringLiteral("1")};
  }
}

TEST_F(OkCancel, CancelAfterALongSessionRestoresTheHostsImageExactly) {
  FilterRun run(2000);  // every action runs a pass; a loaded machine must not time them out
  ASSERT_TRUE(run.startReferenceHost({TestImage(run)}));
  const HostPlanes start = ReadHostPlanes();
  ASSERT_EQ(start.columns, 64u);
  run.useDisplay(display_.name());
  run.startFilter();
  const QStringList windows = display_.waitForWindows(kTitle, 1, kEndWithinMs);
  ASSERT_FALSE(windows.isEmpty()) << "on " << display_.name().toStdString() << ": "
                                  << run.filterErrors().toStdString();

  QRandomGenerator random(20261222);
  for (int i = 0; i < 60; ++i) display_.xdotool(RandomAction(random, windows.first()));
  const HostPlanes during = ReadHostPlanes();
  EXPECT_NE(during.planes[3], start.planes[3]) << "the session never changed the host's alpha";
  EXPECT_EQ(run.filter().state(), QProcess::Running) << run.filterErrors().toStdString();

  // A key-type list that a slow machine opened only after its keys were sent would take
  // the click on Cancel to close itself: close any such list first.
  display_.xdotool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("sleep"),
                    QStringLiteral("0.3")});
  display_.click(windows.first(), kCancelX, kButtonsY);
  ASSERT_TRUE(run.waitForFilter()) << "Cancel did not close the panel";
  EXPECT_EQ(run.filterExitCode(), 0) << run.filterErrors().toStdString();
  const HostPlanes end = ReadHostPlanes();
  ASSERT_EQ(end.columns, start.columns);
  ASSERT_EQ(end.rows, start.rows);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(end.planes[i], start.planes[i]) << "plane "
                                              << "RGBA"[i] << " differs";
}

}  // namespace
}  // namespace keyfade::test
