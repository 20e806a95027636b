// The host leaves the bus whatever the filter is doing: waiting on a call of its own, in a
// call nested inside another's wait, at every step of start-up, in a run of passes or of
// look walks, with a message box open. The call timeout is ten minutes, so only the
// departure itself can end the filter within the tests' bounds.
//
// Also: the host calls in while the filter waits on a pass's own call, and gives up on
// one panel call; no pass runs inside another and every later call gets its answer.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include "tests/robustness/filter_run.h"
#include "tests/robustness/x_display.h"

namespace keyfade::test {
namespace {

constexpr int kFarAwayTimeoutMs = 600000;

// Waits until the host has written `count` lines that start with `prefix`.
bool WaitForHostLines(FilterRun& run, const QString& prefix, int count, int ms = kEndWithinMs) {
  const QDeadlineTimer deadline(ms);
  while (run.countHostLines(prefix) < count) {
    if (deadline.hasExpired() || run.host().state() == QProcess::NotRunning) return false;
    QThread::msleep(10);
  }
  return true;
}

struct Moment {
  const char* name;
  QStringList hostArguments;
  const char* killAfter;  // the host's log line after which it is killed
  int killAfterCount;
};

void PrintTo(const Moment& m, std::ostream* out) { *out << m.name; }

QStringList Hangs(const char* member) {
  return {QStringLiteral("--fault"), QStringLiteral("%1=hang").arg(member)};
}

std::vector<Moment> Moments() {
  std::vector<Moment> moments;
  for (const char* member :
       {"Pim_BufferHeight", "Pim_BufferWidth", "Pim_GetRBuffer", "Pim_GetGBuffer", "Pim_GetBBuffer",
        "Pim_GetABuffer", "Pim_GetAlphabits", "pim_alphaon", "Pim_SendFormObject"}) {
    moments.push_back({member, Hangs(member), "fault ", 1});
  }
  // Inside the opening, which runs inside the filter's wait for Pim_SendFormObject.
  moments.push_back({"nested_in_the_hand_over", Hangs("Pim_WallpaperFilename"), "fault ", 1});
  moments.push_back(
      {"pass_waiting", {"--panel", "DoChange", "--fault", "Pim_Setabuffer#1=hang"}, "fault ", 1});
  moments.push_back({"passes_running",
                     {"--bounds", "1999,1499", "--panel", "DoChange*400"},
                     "call Pim_Refresh",
                     3});
  moments.push_back(
      {"look_walks_running", {"--panel", "PrefsCallback*2000"}, "panel PrefsCallback ok", 20});
  return moments;
}

class DepartureTest : public testing::TestWithParam<Moment> {};

TEST_P(DepartureTest, EndsTheFilter) {
  const Moment& m = GetParam();
  FilterRun run(kFarAwayTimeoutMs);
  ASSERT_TRUE(run.startBadHost(m.hostArguments));
  run.startFilter();
  ASSERT_TRUE(WaitForHostLines(run, QString::fromLatin1(m.killAfter), m.killAfterCount))
      << run.hostLog().join(u'\n').toStdString();
  run.killHost();
  ASSERT_TRUE(run.waitForFilter())
      << "the filter outlived its host " << run.filterErrors().toStdString();
  EXPECT_FALSE(run.filterCrashed());
  EXPECT_EQ(run.filterExitCode(), 1);
  // In start-up the waiting call fails and is reported; after it, the departure is said.
  static const QRegularExpression said(QStringLiteral("keyfade: \\d+: |the host has gone"));
  EXPECT_TRUE(run.filterErrors().contains(said)) << run.filterErrors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Everywhere, DepartureTest, testing::ValuesIn(Moments()),
                         [](const auto& info) { return std::string(info.param.name); });

// The failure report's message box stays open until someone answers it; the host leaving
// ends it.
TEST(Departure, EndsTheFilterWithTheFailureBoxOpen) {
  XDisplay display;
  if (!display.available()) GTEST_SKIP() << "no Xvfb or xdotool";
  FilterRun run(kFarAwayTimeoutMs);
  ASSERT_TRUE(run.startBadHost({"--fault", "Pim_GetAlphabits=error"}));
  run.useDisplay(display.name());
  run.startFilter();
  if (display.waitForWindows(QStringLiteral("Color key to alpha"), 1, kEndWithinMs).isEmpty()) {
    const bool ended = run.waitForFilter(1000);
    FAIL() << "no failure box on " << display.name().toStdString() << "; the filter "
           << (ended ? "ended with " + std::to_string(run.filterExitCode())
                     : std::string("still runs"))
           << "; windows: " << display.xdotool({"search", "--name", "."}).simplified().toStdString()
           << "; its errors: " << run.filterErrors().toStdString() << "; "
           << display.serverReport().toStdString();
  }
  EXPECT_EQ(run.filter().state(), QProcess::Running);
  run.killHost();
  ASSERT_TRUE(run.waitForFilter()) << run.filterErrors().toStdString();
  EXPECT_EQ(run.filterExitCode(), 1);
  EXPECT_TRUE(run.filterReported(1007)) << run.filterErrors().toStdString();
  EXPECT_TRUE(run.filterErrors().contains(QStringLiteral("the host has gone")))
      << run.filterErrors().toStdString();
}

// The host calls the panel while the filter waits on its own Pim_Setabuffer, and gives up
// on the first DoChange. The calls that come in meanwhile are answered at once and run no
// pass inside the pass under way; one pass follows, with the settings as they are then.
TEST(NestedCalls, RunNoPassInsideAnotherAndEveryLaterCallIsAnswered) {
  FilterRun run(5000);
  ASSERT_TRUE(
      run.startBadHost({"--panel-timeout", "200", "--fault", "Pim_Setabuffer#1=hang", "--panel",
                        "DoChange", "--panel", "DoChange", "--panel", "Check1_Click", "--panel",
                        "PrefsCallback", "--panel", "DoChange"}));
  run.startFilter();
  ASSERT_TRUE(run.waitForHostLine(QStringLiteral("script done")))
      << run.hostLog().join(u'\n').toStdString();
  ASSERT_TRUE(WaitForHostLines(run, QStringLiteral("call Pim_Refresh"), 2))
      << run.hostLog().join(u'\n').toStdString();
  const QStringList log = run.hostLog();
  const std::string shown = log.join(u'\n').toStdString();
  EXPECT_EQ(
      log.filter(QRegularExpression(QStringLiteral("^panel DoChange error .*NoReply"))).size(), 1)
      << shown;
  EXPECT_EQ(run.countHostLines(QStringLiteral("panel DoChange ok")), 2) << shown;
  EXPECT_EQ(run.countHostLines(QStringLiteral("panel Check1_Click ok")), 1) << shown;
  EXPECT_EQ(run.countHostLines(QStringLiteral("panel PrefsCallback ok")), 1) << shown;
  // Whole passes one after another, never one inside another: two, the latest winning.
  QStringList calls;
  bool shownYet = false;
  for (const QString& line : log) {
    if (line.startsWith(u"show ok")) shownYet = true;
    if (shownYet && line.startsWith(u"call ") && line != u"call Pim_WallpaperFilename")
      calls << line.mid(5);
  }
  const QStringList pass = {"Pim_Setabuffer", "pim_initmarquee", "Pim_Refresh"};
  EXPECT_EQ(calls, pass + pass) << shown;
  EXPECT_EQ(run.countHostLines(QStringLiteral("plane Pim_Setabuffer 3x2 ")), 1) << shown;
  EXPECT_TRUE(run.filterAnswers());
  run.killHost();
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_EQ(run.filterExitCode(), 1);
}

}  // namespace
}  // namespace keyfade::test
