/*
 * Checks start-up from the first host call to the hand-over of the panel: which members are called
 * and in what order, what ends up in module1(), and how a failing step is reported. The fixture
 * gives Main a host, a panel maker and an exporter, and records what they are asked to do. Results
 * are read from Main's return value, from the shared module1() state and from the list that the
 * failure recorder fills. That state and the recorder outlive a single test, so both are reset
 * around each run, and tests that loop over cases repeat the reset themselves.
 */
#include "hostlink/start_up.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "hostlink/module1.h"
#include "platform/bus_names.h"
#include "platform/failure.h"
#include "platform/report/unhandled_failure.h"
#include "tests/hostlink/stand_in_panel.h"
#include "tests/support/fake_host.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QString, which is a named one if Qt was built that way.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
QT_END_NAMESPACE

namespace keyfade {
namespace {

// The exporter returns this reference and the fake host answers with it by default. The hand-over
// succeeds only if the same bus name and path come back; two failure cases change one half each.
const ObjectRef kPanelRef{QStringLiteral(":1.7"), QString::fromLatin1(kPanelPath)};

// Steps by 7 modulo 256, so neighbouring bytes differ and a shifted or reordered plane shows up:
// Ramp(6, 10) is 10, 17, 24, 31, 38, 45.
std::vector<std::uint8_t> Ramp(std::size_t size, std::uint8_t start) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(start + 7 * i);
  return bytes;
}

// Returns a copy, so a snapshot taken before a plane is overwritten stays comparable afterwards.
std::vector<std::uint8_t> BytesOf(const ChannelPlane& plane) {
  return std::vector<std::uint8_t>(plane.data(), plane.data() + plane.size());
}

// Height comes before width, and the planes are fetched only once both bounds are known. The
// failure cases rely on this order, since they name the last member called.
const QStringList kAllSteps = {"Pim_BufferHeight", "Pim_BufferWidth", "Pim_GetRBuffer",
                               "Pim_GetGBuffer",   "Pim_GetBBuffer",  "Pim_GetABuffer",
                               "Pim_GetAlphabits", "pim_alphaon",     "Pim_SendFormObject"};

// Runs Main against a fake host that the test prepares, as the real host would: the panel
// is shown inside Pim_SendFormObject.
class StartUpTest : public ::testing::Test {
 protected:
  // ResetModule1 runs before panel.reset(), so the shared state is cleared while the panel it may
  // point to still exists.
  void SetUp() override {
    ResetModule1();
    reported.clear();
    panel.reset();
    heldAfterHandOver.reset();
    panelsMade = 0;
    exports = 0;
    SetUnhandledFailureRecorder([this](const Failure& f) { reported.push_back(f); });
    auto owned = std::make_unique<FakeHost>();
    host = owned.get();
    pendingHost = std::move(owned);
    // Stands for the host's side of the hand-over: it shows the panel during the call, then
    // answers with the reference it claims to hold. A member failed through FailMember is expected
    // not to get here.
    host->onSendFormObject = [this](const ObjectRef& ref) {
      if (panel) panel->Show();
      return heldAfterHandOver ? *heldAfterHandOver : ref;
    };
  }
  void TearDown() override {
    // The recorder captures this fixture, which is destroyed after the test, so it must not stay
    // installed.
    SetUnhandledFailureRecorder({});
    ResetModule1();
  }

  // A 3 x 2 image (bounds 2, 1) whose four planes differ.
  void SetSmallImage() {
    host->SetImage(2, 1, Ramp(6, 10), Ramp(6, 50), Ramp(6, 90), Ramp(6, 130));
  }

  // Uses up pendingHost, so it can run once per SetUp. The counters in the two callbacks show
  // whether Main got as far as making and exporting a panel.
  PanelOperations* RunMain() {
    return Main(
        std::move(pendingHost),
        [this]() -> PanelOperations* {
          ++panelsMade;
          panel = std::make_unique<StandInPanel>();
          return panel.get();
        },
        [this](PanelOperations&) {
          ++exports;
          return kPanelRef;
        });
  }

  // Not owned. RunMain moves the owner into Main, and the tests go on reading this pointer, also
  // after a failed run, so the host has to stay alive in module1().HostLink.
  FakeHost* host = nullptr;
  std::unique_ptr<HostAutomation> pendingHost;
  std::unique_ptr<StandInPanel> panel;
  // When set, the host answers the hand-over with this instead of the reference it was given.
  std::optional<ObjectRef> heldAfterHandOver;
  std::vector<Failure> reported;
  int panelsMade = 0;
  int exports = 0;
};

TEST_F(StartUpTest, RunsEveryStepInOrderAndKeepsThePlanesAsFetched) {
  SetSmallImage();
  PanelOperations* result = RunMain();

  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(reported.empty()) << reported.front().text().toStdString();
  EXPECT_EQ(host->memberNames(), kAllSteps);
  ASSERT_EQ(result, panel.get());
  EXPECT_EQ(module1().Panel, panel.get());
  EXPECT_EQ(panel->shown, 1);
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(module1().HostLink.get(), host);

  const Module1& m = module1();
  EXPECT_EQ(m.MaxX, 2);
  EXPECT_EQ(m.MaxY, 1);
  EXPECT_EQ(BytesOf(m.PlaneR), Ramp(6, 10));
  EXPECT_EQ(BytesOf(m.PlaneG), Ramp(6, 50));
  EXPECT_EQ(BytesOf(m.PlaneB), Ramp(6, 90));
  EXPECT_EQ(BytesOf(m.PlaneA), Ramp(6, 130));
  // Bounds 2 and 1 are highest indices, hence 3 columns and 2 rows.
  EXPECT_EQ(m.PlaneA.columns(), 3u);
  EXPECT_EQ(m.PlaneA.rows(), 2u);
}

TEST_F(StartUpTest, StartUpCopiesEqualTheWorkingPlanesButShareNothing) {
  SetSmallImage();
  RunMain();
  ASSERT_TRUE(reported.empty());
  Module1& m = module1();
  const std::pair<ChannelPlane*, ChannelPlane*> pairs[] = {{&m.PlaneR, &m.StartR},
                                                           {&m.PlaneG, &m.StartG},
                                                           {&m.PlaneB, &m.StartB},
                                                           {&m.PlaneA, &m.StartA}};
  for (auto [working, start] : pairs) {
    ASSERT_EQ(BytesOf(*working), BytesOf(*start));
    EXPECT_NE(start->data(), working->data());
    EXPECT_EQ(start->columns(), working->columns());
    EXPECT_EQ(start->rows(), working->rows());
    const std::vector<std::uint8_t> before = BytesOf(*start);
    // Different pointers alone would not rule out overlapping or shared storage, so the working
    // plane is overwritten and the start copy compared with its snapshot.
    std::memset(working->data(), 0xEE, working->size());  // as a keying pass rewrites PlaneA
    EXPECT_EQ(BytesOf(*start), before);
  }
}

// The reported values are the highest indices, not counts; below 0 is an empty image.
TEST_F(StartUpTest, BoundsGivePlanesOfBoundPlusOne) {
  struct Case {
    const char* name;
    std::int32_t maxX, maxY;
    std::uint32_t columns, rows;
  };
  // Each bound is raised by one on its own: 3 and -1 give 4 columns and 0 rows, so the plane holds
  // no bytes but keeps its column count. Empty images still go through all the steps.
  const Case cases[] = {
      {"0 x 0 is one pixel", 0, 0, 1, 1},        {"width W gives W + 1 columns", 4, 0, 5, 1},
      {"height H gives H + 1 rows", 0, 6, 1, 7}, {"both below 0: empty", -1, -1, 0, 0},
      {"one below 0: empty", 3, -1, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new host and cleared shared state, because RunMain has consumed the
    // previous host.
    TearDown();
    SetUp();
    const std::size_t size = std::size_t{c.columns} * c.rows;
    host->SetImage(c.maxX, c.maxY, Ramp(size, 1), Ramp(size, 2), Ramp(size, 3), Ramp(size, 4));
    ASSERT_NE(RunMain(), nullptr);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(host->memberNames(), kAllSteps);
    for (const ChannelPlane* plane : {&module1().PlaneR, &module1().PlaneA, &module1().StartB}) {
      EXPECT_EQ(plane->columns(), c.columns);
      EXPECT_EQ(plane->rows(), c.rows);
    }
    EXPECT_EQ(BytesOf(module1().PlaneA), Ramp(size, 4));
  }
}

// Every failure stops Main at its step, is reported once with its number and a description
// that names what failed, and comes with no window shown unless the hand-over had begun.
TEST_F(StartUpTest, EachFailureIsReportedAndStopsAtItsStep) {
  struct Case {
    const char* name;
    // Runs after SetSmallImage, so it changes just the part of a valid 3 x 2 image that should
    // fail.
    std::function<void(FakeHost&)> arrange;
    int number;
    const char* lastCall;   // the failing step; nothing after it runs
    const char* mentioned;  // the description names this
    std::optional<ObjectRef> heldAfter = std::nullopt;
  };
  // The plane cases give dimensions other than 3 x 2, including 2 x 3, which has the same byte
  // count, so comparing sizes alone would miss it. The height 3.0e9 lies above the 32-bit maximum
  // of 2147483647.
  const Case cases[] = {
      {"a missing number member",
       [](FakeHost& h) {
         h.FailMember("Pim_BufferHeight",
                      Failure(failure::kNoSuchMember, "the host has no member Pim_BufferHeight"));
       },
       failure::kNoSuchMember, "Pim_BufferHeight", "Pim_BufferHeight"},
      {"a missing plane member",
       [](FakeHost& h) {
         h.FailMember("Pim_GetGBuffer",
                      Failure(failure::kNoSuchMember, "the host has no member Pim_GetGBuffer"));
       },
       failure::kNoSuchMember, "Pim_GetGBuffer", "Pim_GetGBuffer"},
      {"a width that is text",
       [](FakeHost& h) { h.SetNumber("Pim_BufferWidth", QStringLiteral("wide")); },
       failure::kTypeMismatch, "Pim_BufferWidth", "QString"},
      {"a height that overflows", [](FakeHost& h) { h.SetNumber("Pim_BufferHeight", 3.0e9); },
       failure::kOverflow, "Pim_BufferHeight", "3000000000"},
      {"alpha bits that are a boolean", [](FakeHost& h) { h.SetNumber("Pim_GetAlphabits", true); },
       failure::kTypeMismatch, "Pim_GetAlphabits", "bool"},
      {"a plane one column short", [](FakeHost& h) { h.SetPlane("Pim_GetBBuffer", 2, 2, {}); },
       failure::kSubscriptOutOfRange, "Pim_GetBBuffer", "Pim_GetBBuffer"},
      {"a plane one row long", [](FakeHost& h) { h.SetPlane("Pim_GetRBuffer", 3, 3, {}); },
       failure::kSubscriptOutOfRange, "Pim_GetRBuffer", "Pim_GetRBuffer"},
      {"a plane with columns and rows swapped",
       [](FakeHost& h) { h.SetPlane("Pim_GetABuffer", 2, 3, {}); }, failure::kSubscriptOutOfRange,
       "Pim_GetABuffer", "Pim_GetABuffer"},
      {"an empty plane for a one-pixel image",
       [](FakeHost& h) {
         // The other three planes are valid here, so the run gets as far as the alpha plane before
         // it fails.
         h.SetImage(0, 0, {1}, {2}, {3}, {4});
         h.SetPlane("Pim_GetABuffer", 0, 0, {});
       },
       failure::kSubscriptOutOfRange, "Pim_GetABuffer", "Pim_GetABuffer"},
      {"bounds too large to allocate",
       [](FakeHost& h) {
         // One more than this maximum does not fit a signed 32-bit integer, and 2^31 x 2^31 is
         // 2^62 bytes a plane. The failure must come right after the width, before a plane is
         // requested.
         h.SetNumber("Pim_BufferWidth", std::numeric_limits<std::int32_t>::max());
         h.SetNumber("Pim_BufferHeight", std::numeric_limits<std::int32_t>::max());
       },
       failure::kOutOfMemory, "Pim_BufferWidth", "too large"},
      {"bounds whose planes exceed memory",
       [](FakeHost& h) {
         // Unlike the case above, the counts are merely huge: 1048577 x 2097153 is about 2.2
         // terabytes for each plane.
         h.SetNumber("Pim_BufferWidth", 1 << 20);
         h.SetNumber("Pim_BufferHeight", 1 << 21);
       },
       failure::kOutOfMemory, "Pim_BufferWidth", "1048577 x 2097153"},
      {"the host gone at pim_alphaon",
       [](FakeHost& h) {
         h.FailMember("pim_alphaon", Failure(failure::kPeerGone, "the host left the bus"));
       },
       failure::kPeerGone, "pim_alphaon", "left"},
      {"a hand-over that times out",
       [](FakeHost& h) {
         h.FailMember("Pim_SendFormObject", Failure(failure::kCallTimedOut, "no answer"));
       },
       failure::kCallTimedOut, "Pim_SendFormObject", "no answer"},
      {"a reference back from another program", [](FakeHost&) {}, failure::kNotAWindow,
       "Pim_SendFormObject", ":1.99",
       ObjectRef{QStringLiteral(":1.99"), QString::fromLatin1(kPanelPath)}},
      {"a reference back to another path", [](FakeHost&) {}, failure::kNotAWindow,
       "Pim_SendFormObject", "/Keyfade_Window/1",
       ObjectRef{QStringLiteral(":1.7"), QStringLiteral("/Keyfade_Window/1")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SetSmallImage();
    c.arrange(*host);
    // Has to follow SetUp, which clears it.
    heldAfterHandOver = c.heldAfter;
    EXPECT_EQ(RunMain(), nullptr);
    // Guards the reported[0] accesses below; a failed ASSERT leaves the whole test, so later cases
    // do not run.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].number(), c.number);
    EXPECT_TRUE(reported[0].description().contains(QLatin1String(c.mentioned)))
        << reported[0].text().toStdString();
    ASSERT_FALSE(host->memberNames().isEmpty());
    EXPECT_EQ(host->memberNames().last(), QLatin1String(c.lastCall));
    EXPECT_EQ(module1().Panel, nullptr);
    const bool handOverBegun = QLatin1String(c.lastCall) == QLatin1String("Pim_SendFormObject");
    if (!handOverBegun) {
      EXPECT_EQ(panelsMade, 0);
      EXPECT_EQ(exports, 0);
    }
    // With a wrong reference back the host has already shown the panel inside the call, so only a
    // hand-over that itself failed must leave it unshown.
    if (c.heldAfter == std::nullopt && handOverBegun) {
      EXPECT_EQ(panel->shown, 0);
    }
  }
}

}  // namespace
}  // namespace keyfade
