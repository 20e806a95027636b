// The host dies, stops or fails at each step of start-up and during a drag, and answers
// with wrong types, wrong planes and extreme bounds: the filter never hangs past its
// timeouts, start-up failures are reported and end the filter with status 1, a drag skips
// the failing calls, and a good image of any size opens.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>

#include "tests/robustness/filter_run.h"

namespace keyfade::test {
namespace {

const QRegularExpression kReport(QStringLiteral("keyfade: \\d+: "));

// ---------------------------------------------------------------------------------------
// Start-up: every step, every way of failing.

struct StartUpFault {
  const char* member;
  const char* kind;
};

std::string Name(const StartUpFault& f) {
  return std::string(f.member) + "_" +
         QString::fromLatin1(f.kind).replace(u'-', u'_').toStdString();
}

class StartUpFaultTest : public testing::TestWithParam<StartUpFault> {};

TEST_P(StartUpFaultTest, IsReportedAndEndsTheFilter) {
  const StartUpFault f = GetParam();
  FilterRun run;
  ASSERT_TRUE(run.startBadHost({"--fault", QStringLiteral("%1=%2").arg(f.member, f.kind)}));
  run.startFilter();
  ASSERT_TRUE(run.waitForFilter()) << "the filter still runs after the host failed at " << f.member;
  EXPECT_FALSE(run.filterCrashed()) << run.filterErrors().toStdString();
  EXPECT_EQ(run.filterExitCode(), 1);
  EXPECT_TRUE(run.filterErrors().contains(kReport)) << run.filterErrors().toStdString();
  if (QString::fromLatin1(f.kind) == u"hang" || QString::fromLatin1(f.kind) == u"stop") {
    EXPECT_TRUE(run.filterReported(1002)) << run.filterErrors().toStdString();
  }
  if (QString::fromLatin1(f.kind) == u"error") {
    EXPECT_TRUE(run.filterReported(1007)) << run.filterErrors().toStdString();
  }
  // The steps after the failing one do not run, and no window was shown.
  if (QString::fromLatin1(f.kind) != u"stop") {
    const QStringList log = run.hostLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.filter(QStringLiteral("call ")).last(), QStringLiteral("call %1").arg(f.member))
        << log.join(u'\n').toStdString();
    EXPECT_EQ(run.countHostLines(QStringLiteral("call Pim_WallpaperFilename")), 0);
  }
}

constexpr const char* kStartUpMembers[] = {
    "Pim_BufferHeight", "Pim_BufferWidth",  "Pim_GetRBuffer", "Pim_GetGBuffer",    "Pim_GetBBuffer",
    "Pim_GetABuffer",   "Pim_GetAlphabits", "pim_alphaon",    "Pim_SendFormObject"};

std::vector<StartUpFault> StartUpFaults() {
  std::vector<StartUpFault> faults;
  for (const char* member : kStartUpMembers) {
    for (const char* kind : {"die", "stop", "hang", "error"}) faults.push_back({member, kind});
  }
  return faults;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, StartUpFaultTest, testing::ValuesIn(StartUpFaults()),
                         [](const auto& info) { return Name(info.param); });

TEST(StartUp, WithoutAHostIsReported) {
  FilterRun run;
  run.startFilter();
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_EQ(run.filterExitCode(), 1);
  EXPECT_TRUE(run.filterReported(429)) << run.filterErrors().toStdString();
}

// The host dies with the panel's Show() on its way: the opening runs in a filter whose host
// has gone, and the filter ends with status 1.
TEST(StartUp, HostDyingDuringShowEndsTheFilter) {
  FilterRun run;
  ASSERT_TRUE(run.startBadHost({"--fault", "Show=die"}));
  run.startFilter();
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_FALSE(run.filterCrashed());
  EXPECT_EQ(run.filterExitCode(), 1) << run.filterErrors().toStdString();
}

// The wallpaper's name is asked inside the opening, whose failures are quiet: a host that
// fails or stops answering there still gets its panel shown.
TEST(StartUp, WallpaperNameFailuresLeaveTheOpeningToRun) {
  for (const char* kind : {"hang", "error"}) {
    SCOPED_TRACE(kind);
    FilterRun run;
    ASSERT_TRUE(
        run.startBadHost({"--fault", QStringLiteral("Pim_WallpaperFilename=%1").arg(kind)}));
    run.startFilter();
    ASSERT_TRUE(run.waitForHostLine(QStringLiteral("show ")));
    EXPECT_EQ(run.countHostLines(QStringLiteral("show ok")), 1)
        << run.hostLog().join(u'\n').toStdString();
    EXPECT_TRUE(run.filterAnswers());
  }
}

// ---------------------------------------------------------------------------------------
// A drag: many DoChange in a row while the host fails one of the three calls.

struct DragFault {
  const char* member;
  const char* kind;
};

class DragFaultTest : public testing::TestWithParam<DragFault> {};

TEST_P(DragFaultTest, SkipsTheFailingCallAndCarriesOn) {
  const DragFault f = GetParam();
  FilterRun run;
  ASSERT_TRUE(run.startBadHost(
      {"--panel", "DoChange*6", "--fault", QStringLiteral("%1#3=%2").arg(f.member, f.kind)}));
  run.startFilter();
  ASSERT_TRUE(run.waitForHostLine(QStringLiteral("script done")))
      << run.hostLog().join(u'\n').toStdString();
  EXPECT_EQ(run.countHostLines(QStringLiteral("panel DoChange ok")), 6)
      << run.hostLog().join(u'\n').toStdString();
  // Each of the three calls is tried in every pass, also after the one before it failed.
  for (const char* member : {"Pim_Setabuffer", "pim_initmarquee", "Pim_Refresh"}) {
    EXPECT_EQ(run.countHostLines(QStringLiteral("call %1").arg(member)), 6) << member;
  }
  EXPECT_TRUE(run.filterAnswers());
  run.killHost();
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_EQ(run.filterExitCode(), 1);
  EXPECT_TRUE(run.filterErrors().contains(QStringLiteral("the host has gone")))
      << run.filterErrors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ThirdPass, DragFaultTest,
    testing::Values(DragFault{"Pim_Setabuffer", "hang"}, DragFault{"Pim_Setabuffer", "error"},
                    DragFault{"pim_initmarquee", "hang"}, DragFault{"pim_initmarquee", "error"},
                    DragFault{"Pim_Refresh", "hang"}, DragFault{"Pim_Refresh", "error"}),
    [](const auto& info) { return std::string(info.param.member) + "_" + info.param.kind; });

TEST(Drag, HostDyingMidwayEndsTheFilter) {
  for (const char* member : {"Pim_Setabuffer", "pim_initmarquee", "Pim_Refresh"}) {
    SCOPED_TRACE(member);
    FilterRun run;
    ASSERT_TRUE(run.startBadHost(
        {"--panel", "DoChange*6", "--fault", QStringLiteral("%1#3=die").arg(member)}));
    run.startFilter();
    ASSERT_TRUE(run.waitForFilter()) << "the filter outlived its host";
    EXPECT_FALSE(run.filterCrashed());
    EXPECT_EQ(run.filterExitCode(), 1);
    EXPECT_TRUE(run.filterErrors().contains(QStringLiteral("the host has gone")))
        << run.filterErrors().toStdString();
  }
}

TEST(Drag, HostStoppedMidwayLeavesTheFilterServing) {
  FilterRun run;
  ASSERT_TRUE(run.startBadHost({"--panel", "DoChange*6", "--fault", "Pim_Setabuffer#3=stop"}));
  run.startFilter();
  ASSERT_TRUE(run.waitForHostLine(QStringLiteral("fault Pim_Setabuffer stop")));
  // The pass that waits on the stopped host times out on each call and returns.
  EXPECT_TRUE(run.filterAnswers());
  EXPECT_EQ(run.filter().state(), QProcess::Running);
  run.killHost();
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_EQ(run.filterExitCode(), 1);
}

// ---------------------------------------------------------------------------------------
// Wrong answers at start-up: each is a clear failure (or, where the value is a number
// after all, an opening panel).

struct BadAnswer {
  const char* name;
  QStringList arguments;
  int report;  // the failure number, 0 for any, -1 when the panel must open
};

void PrintTo(const BadAnswer& a, std::ostream* out) { *out << a.name; }

class BadAnswerTest : public testing::TestWithParam<BadAnswer> {};

TEST_P(BadAnswerTest, IsAClearFailureOrOpens) {
  const BadAnswer& a = GetParam();
  FilterRun run;
  ASSERT_TRUE(run.startBadHost(a.arguments));
  run.startFilter();
  if (a.report < 0) {
    ASSERT_TRUE(run.waitForHostLine(QStringLiteral("show "))) << run.filterErrors().toStdString();
    EXPECT_EQ(run.countHostLines(QStringLiteral("show ok")), 1)
        << run.hostLog().join(u'\n').toStdString();
    return;
  }
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_FALSE(run.filterCrashed()) << run.filterErrors().toStdString();
  EXPECT_EQ(run.filterExitCode(), 1);
  EXPECT_TRUE(run.filterErrors().contains(kReport)) << run.filterErrors().toStdString();
  if (a.report > 0) {
    EXPECT_TRUE(run.filterReported(a.report)) << run.filterErrors().toStdString();
  }
  EXPECT_EQ(run.countHostLines(QStringLiteral("show")), 0);
}

QStringList Fault(const char* fault) {
  return {QStringLiteral("--fault"), QString::fromLatin1(fault)};
}

const BadAnswer kBadAnswers[] = {
    {"height_string", Fault("Pim_BufferHeight=string"), 13},
    {"height_bool", Fault("Pim_BufferHeight=bool"), 13},
    {"height_array", Fault("Pim_BufferHeight=array"), 13},
    {"height_struct", Fault("Pim_BufferHeight=struct"), 13},
    {"height_not_a_variant", Fault("Pim_BufferHeight=plain-int"), 13},
    {"height_missing", Fault("Pim_BufferHeight=empty"), 13},
    {"width_too_large", Fault("Pim_BufferWidth=int64:4294967296"), 6},
    {"width_double_too_large", Fault("Pim_BufferWidth=double:1e10"), 6},
    {"width_not_a_number", Fault("Pim_BufferWidth=double:nan"), 6},
    {"alphabits_string", Fault("Pim_GetAlphabits=string"), 13},
    {"height_half_rounds_to_even",
     QStringList{"--bounds", "2,0"} + Fault("Pim_BufferHeight=double:0.5"), -1},
    {"height_one_and_a_half", QStringList{"--bounds", "2,2"} + Fault("Pim_BufferHeight=double:1.5"),
     -1},
    {"width_unsigned_64", QStringList{"--bounds", "1,1"} + Fault("Pim_BufferWidth=uint64:1"), -1},
    {"width_byte", QStringList{"--bounds", "1,1"} + Fault("Pim_BufferWidth=byte:1"), -1},
    {"red_short", Fault("Pim_GetRBuffer=short"), 1005},
    {"red_long", Fault("Pim_GetRBuffer=long"), 1005},
    {"red_unsealed", Fault("Pim_GetRBuffer=unsealed"), 1005},
    {"red_shrink_seal_only", Fault("Pim_GetRBuffer=shrink-only"), 1005},
    {"red_pipe", Fault("Pim_GetRBuffer=pipe"), 1005},
    {"red_plain_file", Fault("Pim_GetRBuffer=file"), 1005},
    {"red_device", Fault("Pim_GetRBuffer=dev-null"), 1005},
    {"red_wrong_columns", Fault("Pim_GetRBuffer=wrong-columns"), 9},
    {"red_wrong_rows", Fault("Pim_GetRBuffer=wrong-rows"), 9},
    {"red_without_fd", Fault("Pim_GetRBuffer=no-fd"), 13},
    {"red_string", Fault("Pim_GetRBuffer=string"), 13},
    {"red_missing", Fault("Pim_GetRBuffer=empty"), 13},
    {"green_unsealed", Fault("Pim_GetGBuffer=unsealed"), 1005},
    {"blue_short", Fault("Pim_GetBBuffer=short"), 1005},
    {"alpha_long", Fault("Pim_GetABuffer=long"), 1005},
    {"alpha_wrong_rows", Fault("Pim_GetABuffer=wrong-rows"), 9},
    {"alpha_pipe", Fault("Pim_GetABuffer=pipe"), 1005},
    {"empty_image_short_plane", QStringList{"--bounds", "-1,-1"} + Fault("Pim_GetRBuffer=short"),
     0},
    {"one_pixel_long_plane", QStringList{"--bounds", "0,0"} + Fault("Pim_GetABuffer=long"), 0},
    {"hand_over_other_path", Fault("Pim_SendFormObject=other-path"), 1006},
    {"hand_over_other_name", Fault("Pim_SendFormObject=other-name"), 1006},
    {"hand_over_no_answer", Fault("Pim_SendFormObject=empty"), 13},
    {"bounds_too_large", {"--bounds", "2147483647,2147483647"}, 7},
};

INSTANTIATE_TEST_SUITE_P(StartUp, BadAnswerTest, testing::ValuesIn(kBadAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// A host that answers the hand-over without showing the panel leaves nothing to run.
TEST(StartUp, HandOverWithoutShowEndsQuietly) {
  FilterRun run;
  ASSERT_TRUE(run.startBadHost(Fault("Pim_SendFormObject=no-show")));
  run.startFilter();
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_FALSE(run.filterCrashed());
  EXPECT_EQ(run.filterExitCode(), 0) << run.filterErrors().toStdString();
}

// Bounds that cannot be held are refused before any plane is fetched.
TEST(StartUp, BoundsTooLargeFetchNoPlane) {
  FilterRun run;
  ASSERT_TRUE(run.startBadHost({"--bounds", "2147483647,2147483647"}));
  run.startFilter();
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_TRUE(run.filterReported(7)) << run.filterErrors().toStdString();
  EXPECT_EQ(run.countHostLines(QStringLiteral("call Pim_Get")), 0)
      << run.hostLog().join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------------------
// Small and empty images open and key: a pass sends a plane of the image's own size.

struct Bounds {
  const char* name;
  const char* bounds;
  const char* sent;  // columns x rows of the alpha plane each pass sends
};

class BoundsTest : public testing::TestWithParam<Bounds> {};

TEST_P(BoundsTest, OpensAndKeys) {
  const Bounds& b = GetParam();
  FilterRun run;
  ASSERT_TRUE(run.startBadHost({"--bounds", b.bounds, "--panel", "DoChange*2", "--panel",
                                "Check1_Click", "--panel", "doscale", "--panel", "Picture1_Paint",
                                "--panel", "PrefsCallback", "--panel", "Draw_Pattern"}));
  run.startFilter();
  ASSERT_TRUE(run.waitForHostLine(QStringLiteral("script done")))
      << run.filterErrors().toStdString();
  EXPECT_EQ(run.countHostLines(QStringLiteral("plane Pim_Setabuffer %1 ").arg(b.sent)), 3)
      << run.hostLog().join(u'\n').toStdString();
  EXPECT_EQ(run.countHostLines(QStringLiteral("plane Pim_Setabuffer refused")), 0);
  for (const QString& line : run.hostLog().filter(QStringLiteral("panel "))) {
    EXPECT_TRUE(line.endsWith(u" ok")) << line.toStdString();
  }
  EXPECT_TRUE(run.filterAnswers());
}

INSTANTIATE_TEST_SUITE_P(
    Extremes, BoundsTest,
    testing::Values(Bounds{"one_pixel", "0,0", "1x1"}, Bounds{"empty", "-1,-1", "0x0"},
                    Bounds{"no_columns", "-1,3", "0x4"}, Bounds{"no_rows", "4,-1", "5x0"},
                    Bounds{"one_row", "40,0", "41x1"}, Bounds{"one_column", "0,40", "1x41"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The host itself calls the panel with wrong arguments and references: each call fails
// back to it, and the panel goes on working.

TEST(HostCalls, MalformedPanelCallsFailAndChangeNothing) {
  const QStringList malformed = {"PrefsCallback=/Keyfade_Window/77",
                                 "PrefsCallback=/",
                                 "Draw_Pattern=/Elsewhere",
                                 "PrefsCallback@:1.999",
                                 "Draw_Pattern@org.example.Other",
                                 "PrefsCallback:string",
                                 "PrefsCallback:none",
                                 "Draw_Pattern:int",
                                 "PrefsCallback:extra",
                                 "DoChange:extra",
                                 "Show:string",
                                 "Check1_Click:int",
                                 "HProp1_Change:extra",
                                 "doscale:string",
                                 "Picture1_Paint:extra",
                                 "sk_button2_Click",
                                 "Form_Load",
                                 "Form_Unload"};
  QStringList arguments;
  for (const QString& op : malformed) arguments << QStringLiteral("--panel") << op;
  arguments << "--panel"
            << "DoChange"
            << "--panel"
            << "Show"
            << "--panel"
            << "PrefsCallback";
  FilterRun run;
  ASSERT_TRUE(run.startBadHost(arguments));
  run.startFilter();
  ASSERT_TRUE(run.waitForHostLine(QStringLiteral("script done")))
      << run.filterErrors().toStdString();
  const QStringList answers = run.hostLog().filter(QStringLiteral("panel "));
  ASSERT_EQ(answers.size(), malformed.size() + 3) << answers.join(u'\n').toStdString();
  for (qsizetype i = 0; i < malformed.size(); ++i) {
    EXPECT_TRUE(answers[i].contains(QStringLiteral(" error "))) << answers[i].toStdString();
  }
  EXPECT_EQ(answers.mid(malformed.size()),
            (QStringList{"panel DoChange ok", "panel Show ok", "panel PrefsCallback ok"}));
  // Only the one good DoChange reached the host.
  EXPECT_EQ(run.countHostLines(QStringLiteral("call Pim_Setabuffer")), 1);
  EXPECT_TRUE(run.filterAnswers());
}

// ---------------------------------------------------------------------------------------
// The reference host killed or stopped while it holds the panel.

QString TestImage(const FilterRun& run) {
  QImage image(6, 5, QImage::Format_RGBA8888);
  image.fill(qRgba(10, 200, 30, 255));
  const QString path = run.file(QStringLiteral("image.png"));
  image.save(path);
  return path;
}

// The panel is on the bus from just before the hand-over, so the kill comes during the
// hand-over or after it: the filter ends either with the start-up report or with the line
// that says the host has gone.
TEST(ReferenceHost, KilledAroundTheHandOverEndsTheFilter) {
  FilterRun run;
  ASSERT_TRUE(run.startReferenceHost({TestImage(run)}));
  run.startFilter();
  ASSERT_FALSE(run.filterBusName().isEmpty()) << run.filterErrors().toStdString();
  run.killHost();
  ASSERT_TRUE(run.waitForFilter());
  EXPECT_FALSE(run.filterCrashed());
  EXPECT_EQ(run.filterExitCode(), 1);
  EXPECT_TRUE(run.filterErrors().contains(QStringLiteral("the host has gone")) ||
              run.filterErrors().contains(kReport))
      << run.filterErrors().toStdString();
}

// Stopped during the hand-over, the host leaves the filter to time out and report; stopped
// after it, the filter goes on serving. Either way nothing waits without a bound.
TEST(ReferenceHost, StoppedAroundTheHandOverNeverHangsTheFilter) {
  FilterRun run;
  ASSERT_TRUE(run.startReferenceHost({TestImage(run)}));
  run.startFilter();
  ASSERT_FALSE(run.filterBusName().isEmpty()) << run.filterErrors().toStdString();
  run.stopHost();
  QElapsedTimer clock;
  clock.start();
  const bool answers = run.filterAnswers();
  const qint64 pingMs = clock.elapsed();
  if (!answers) {
    ASSERT_TRUE(run.waitForFilter())
        << "the filter neither answers nor ends; ping took " << pingMs << " ms";
    EXPECT_EQ(run.filterExitCode(), 1);
    EXPECT_TRUE(run.filterReported(1002)) << run.filterErrors().toStdString();
    return;
  }
  run.killHost();
  ASSERT_TRUE(run.waitForFilter()) << run.filterErrors().toStdString();
  EXPECT_EQ(run.filterExitCode(), 1);
}

}  // namespace
}  // namespace keyfade::test
