// The host's look applied to a window of every kind of control, seen through the member
// writes and calls it makes, in order.
#include "look/look_application.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/controls/check_box.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/file_list_box.h"
#include "platform/controls/filter_window.h"
#include "platform/controls/frame.h"
#include "platform/controls/label.h"
#include "platform/controls/line.h"
#include "platform/controls/list_box.h"
#include "platform/controls/picture_box.h"
#include "platform/controls/text_box.h"
#include "platform/failure.h"
#include "tests/look/recorded_controls.h"
#include "tests/look/temporary_look_store.h"

namespace keyfade {
namespace {

// Every colour apart from the others, so that a swapped key shows.
constexpr char kDistinctLook[] =
    "Shine_Color=101\nShadow_Color=102\nHalf_Shine_Color=103\nHalf_Shadow_Color=104\n"
    "Button_Fill_Color=105\nScroll_Fill_Color=106\nScroll_Bar_Color=107\n"
    "Tab_Highlight_Color=108\nRuler_Color=109\nTextbox_Fill_Color=110\n"
    "Textbox_Text_Color=111\nSpecial_Backdrop_Color=112\nSpecial_Tool_Color=113\n"
    "Special_Setting_Color=114\nSpecial_Action_Color=115\n";

QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList list;
  for (const char* line : lines) list.append(QString::fromLatin1(line));
  return list;
}

// The panel's own preview and swatch, which every application sets last.
struct PanelParts {
  // Must stay the first member: the two initializers below add their controls to it, and members
  // are initialised in declaration order.
  FilterWindow panel;
  Recorded<PictureBox>* picture1 =
      panel.AddControl<Recorded<PictureBox>>(QStringLiteral("Picture1"));
  RecordedButton* swatch = panel.AddControl<RecordedButton>(QStringLiteral("sk_button3"));
};

class LookApplicationTest : public ::testing::Test {
 protected:
  // The log is shared between tests. Clearing it here, after the fixture's members are built, also
  // drops anything logged while the panel was set up.
  void SetUp() override { MemberLog().clear(); }

  // The tag decides which rule a button gets, so it has to be set before PrefsCallback runs.
  RecordedButton* AddButton(FilterWindow& window, const char* name, const char* tag) {
    auto* button = window.AddControl<RecordedButton>(QString::fromLatin1(name));
    button->setTag(QString::fromLatin1(tag));
    return button;
  }

  // One control of every kind the walk styles, and two it does not.
  void FillWithEveryKind(FilterWindow& window) {
    // The order of these calls matters, since the expected log lists the controls in the order
    // they were added.
    window.AddControl<Recorded<CheckBox>>(QStringLiteral("check"));
    window.AddControl<Recorded<Frame>>(QStringLiteral("frame"));
    window.AddControl<Recorded<TextBox>>(QStringLiteral("text"));
    window.AddControl<Recorded<ComboBox>>(QStringLiteral("combo"));
    window.AddControl<Recorded<Label>>(QStringLiteral("label"));
    AddButton(window, "color", "Color");
    AddButton(window, "setting", "Setting");
    AddButton(window, "action", "Action");
    AddButton(window, "tool", "Tool");
    // A tag in lower case and one with a trailing space are near misses: both must be treated like
    // a button with no tag, so the comparison has to be exact.
    AddButton(window, "lower", "setting");
    AddButton(window, "blank", "Setting ");
    AddButton(window, "plain", "");
    window.AddControl<RecordedSlider>(QStringLiteral("slider"));
    window.AddControl<Recorded<FileListBox>>(QStringLiteral("files"));
    window.AddControl<Recorded<ListBox>>(QStringLiteral("list"));
    window.AddControl<Recorded<PictureBox>>(QStringLiteral("picture"));
    window.AddControl<Recorded<Line>>(QStringLiteral("line"));
  }

  TemporaryLookStore store_;
  PanelParts parts_;
};

TEST_F(LookApplicationTest, EveryKindGetsItsRuleInOrderAndOtherKindsNothing) {
  store_.WriteStartup(kDistinctLook);
  // Recorded, unlike the plain FilterWindow in other tests, so that the window's own BackColor
  // write appears in the log under the name set below.
  Recorded<FilterWindow> window;
  window.setObjectName(QStringLiteral("form"));
  FillWithEveryKind(window);

  PrefsCallback(&window, parts_.picture1, parts_.swatch);

  // An untagged-looking button: the common look, three tag tests, the border, a refresh.
  const auto common = [](const char* b) {
    // The first Tag read is the test for "Color", and the last one the test for "Setting". The
    // specific colour and gradient come after these common values and replace them.
    const QString n = QString::fromLatin1(b);
    return QStringList{n + ".Tag?",          n + ".Highlight=101", n + ".Shadow=102",
                       n + ".BackColor=105", n + ".Gradient=1.2",  n + ".Tag?"};
  };
  // A "Color" button is asked for its tag once and then left alone, without even a refresh.
  QStringList expected = Lines({
      "form.BackColor=112",
      "check.BackColor=112",
      "frame.BackColor=112",
      "text.BackColor=110",
      "text.ForeColor=111",
      "combo.BackColor=110",
      "combo.ForeColor=111",
      "label.ForeColor=0",
      "color.Tag?",
  });
  // The remaining two tag tests still run after "Setting" has matched, so a styled button's tag is
  // read four times whatever it holds.
  expected << common("setting")
           << Lines({"setting.BackColor=114", "setting.Gradient=1.3", "setting.Tag?",
                     "setting.Tag?", "setting.Borderless=false", "setting.Refresh()"});
  expected << common("action")
           << Lines({"action.Tag?", "action.BackColor=115", "action.Gradient=1.3", "action.Tag?",
                     "action.Borderless=false", "action.Refresh()"});
  // "Tool" is tested last, so both of the extra reads come before its colour is written.
  expected << common("tool")
           << Lines({"tool.Tag?", "tool.Tag?", "tool.BackColor=113", "tool.Gradient=1.3",
                     "tool.Borderless=false", "tool.Refresh()"});
  for (const char* plain : {"lower", "blank", "plain"}) {
    const QString n = QString::fromLatin1(plain);
    expected << common(plain)
             << QStringList{n + ".Tag?", n + ".Tag?", n + ".Borderless=false", n + ".Refresh()"};
  }
  // Lists get their text colour before their fill, the reverse of text and combo boxes. The
  // picture and the line leave no entry, and the panel's two parts follow after the walk.
  expected << Lines({
      "slider.BackColor=106",
      "slider.ForeColor=107",
      "slider.Highlight=101",
      "slider.Shadow=102",
      "slider.Refresh()",
      "files.ForeColor=111",
      "files.BackColor=110",
      "list.ForeColor=111",
      "list.BackColor=110",
      "Picture1.BackColor=112",
      "sk_button3.Borderless=true",
  });
  // Comparing the complete list catches extra or reordered writes as well as missing ones.
  EXPECT_EQ(MemberLog(), expected);
}

TEST_F(LookApplicationTest, TheBorderFlagsTestDifferently) {
  struct Case {
    int flag;
    bool buttonsBorderless;
    bool slidersFlat;
  };
  // Buttons lose their border only at exactly 1, while sliders go flat at any of the nonzero
  // values: 2 and -1 tell the two tests apart.
  const Case cases[] = {{0, false, false}, {1, true, true}, {2, false, true}, {-1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    // Both settings use the same %1 marker, and a single arg call fills in every occurrence of it.
    store_.WriteStartup(
        QByteArray(kDistinctLook) +
        QStringLiteral("Borderless_Buttons=%1\nBorderless_Scrollers=%1\n").arg(c.flag).toUtf8());
    FilterWindow window;
    auto* button = window.AddControl<StyledButton>(QStringLiteral("button"));
    auto* colorButton = window.AddControl<StyledButton>(QStringLiteral("colorButton"));
    colorButton->setTag(QStringLiteral("Color"));
    // Starts out true so that a stray write of false would show when the flag is 0, 2 or -1.
    colorButton->setBorderless(true);
    auto* slider = window.AddControl<StyledSlider>(QStringLiteral("slider"));

    PrefsCallback(&window, parts_.picture1, parts_.swatch);

    EXPECT_EQ(button->borderless(), c.buttonsBorderless);
    EXPECT_TRUE(colorButton->borderless());  // a "Color" button keeps its border choice
    // A flat slider has its highlight and shadow set to the scroll fill colour, 106, so its edges
    // match its face.
    EXPECT_EQ(slider->highlight(), c.slidersFlat ? 106 : 101);
    EXPECT_EQ(slider->shadow(), c.slidersFlat ? 106 : 102);
    EXPECT_TRUE(parts_.swatch->borderless());  // set last, whatever the flag
  }
}

TEST_F(LookApplicationTest, AFailingOrMissingMemberIsSkippedAlone) {
  store_.WriteStartup(kDistinctLook);
  FilterWindow window;
  // This control lacks most of the members a button's rule touches. Those steps leave no entry,
  // and the walk carries on to its fill and refresh.
  window.AddControl<BareButton>(QStringLiteral("bare"));
  auto* refusing = window.AddControl<RecordedSlider>(QStringLiteral("refusing"));
  // A refused write is still logged as an attempt, so the log alone can't show which values were
  // taken.
  refusing->failing = {"BackColor", "Highlight"};
  auto* after = window.AddControl<Recorded<Label>>(QStringLiteral("after"));
  after->failing = {"ForeColor"};

  PrefsCallback(&window, parts_.picture1, parts_.swatch);

  EXPECT_EQ(MemberLog(), Lines({
                             "bare.BackColor=105",
                             "bare.Refresh()",
                             "refusing.BackColor=106",
                             "refusing.ForeColor=107",
                             "refusing.Highlight=101",
                             "refusing.Shadow=102",
                             "refusing.Refresh()",
                             "after.ForeColor=0",
                             "Picture1.BackColor=112",
                             "sk_button3.Borderless=true",
                         }));
  // These members were written right after the refused ones, so their values show that a failure
  // skips just its own step.
  EXPECT_EQ(refusing->foreColor(), 107);
  EXPECT_EQ(refusing->shadow(), 102);
}

TEST_F(LookApplicationTest, WindowsWithoutStyledControlsStillGetTheLastSteps) {
  store_.WriteStartup(kDistinctLook);
  Recorded<FilterWindow> empty;
  empty.setObjectName(QStringLiteral("empty"));
  // A window that keeps no list of controls ends the walk at once.
  Recorded<PictureBox> notAWindow;
  notAWindow.setObjectName(QStringLiteral("box"));
  // The casts give both elements the same type, which the braced list needs for the loop to deduce
  // it.
  for (QObject* window : {static_cast<QObject*>(&empty), static_cast<QObject*>(&notAWindow)}) {
    // Without this, the second round would also hold the first window's entries.
    MemberLog().clear();
    PrefsCallback(window, parts_.picture1, parts_.swatch);
    EXPECT_EQ(MemberLog(), QStringList({window->objectName() + ".BackColor=112",
                                        "Picture1.BackColor=112", "sk_button3.Borderless=true"}));
  }
}

TEST_F(LookApplicationTest, AnotherWindowIsStyledAndThePanelPartsStillSet) {
  store_.WriteStartup(kDistinctLook);
  FilterWindow other;
  auto* button = other.AddControl<StyledButton>(QStringLiteral("button"));
  // The panel's own controls are not walked when another window is handed in.
  auto* panelButton = parts_.panel.AddControl<StyledButton>(QStringLiteral("sk_button1"));
  // A marker value different from the look's 105, so that styling this button by mistake would
  // change it.
  panelButton->setBackColor(7);

  PrefsCallback(&other, parts_.picture1, parts_.swatch);

  EXPECT_EQ(other.backColor(), 112);
  EXPECT_EQ(button->backColor(), 105);
  EXPECT_EQ(panelButton->backColor(), 7);
  EXPECT_EQ(parts_.picture1->backColor(), 112);
  EXPECT_TRUE(parts_.swatch->borderless());
  EXPECT_EQ(parts_.swatch->backColor(), 12632256);  // untouched by this walk
}

TEST_F(LookApplicationTest, FailuresOutsideTheWalkArePassedOnAndStopTheCall) {
  FilterWindow window;
  // The window itself isn't recorded, so this label is the sign of whether the walk took place.
  window.AddControl<Recorded<Label>>(QStringLiteral("label"));
  Recorded<Line> noBackColor;
  noBackColor.setObjectName(QStringLiteral("line"));
  struct Case {
    const char* name;
    const char* look;
    QObject* form;
    QObject* picture1;
    int number;
    QStringList log;
  };
  // In the first case the log is empty because the bad value stops the call before any control is
  // touched. In the last the label was already styled when the null preview failed, and the
  // missing sk_button3 entry shows that the swatch was not reached.
  const Case cases[] = {
      // A look value that does not convert: nothing applied.
      {"bad setting",
       "Tab_Highlight_Color=pink\n",
       &window,
       parts_.picture1,
       failure::kTypeMismatch,
       {}},
      // A window without BackColor: nothing after it.
      {"no back colour", "", &noBackColor, parts_.picture1, failure::kNoSuchMember, {}},
      // Steps 6 and 7 are not guarded either.
      {"no preview", "", &window, nullptr, failure::kNoSuchMember, {"label.ForeColor=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the previous case's look; a leftover "pink" would make the later cases fail with
    // the wrong number.
    store_.WriteStartup(c.look);
    MemberLog().clear();
    try {
      PrefsCallback(c.form, c.picture1, parts_.swatch);
      // Reached only when the call returns normally, which would otherwise let a case without any
      // failure pass.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), c.number);
    }
    // Checked after the catch, so it sees exactly what was written before the failure.
    EXPECT_EQ(MemberLog(), c.log);
  }
}

TEST_F(LookApplicationTest, AChangedSettingShowsAtTheNextCall) {
  FilterWindow window;
  auto* button = window.AddControl<StyledButton>(QStringLiteral("button"));
  store_.WriteStartup("Button_Fill_Color=1\n");
  PrefsCallback(&window, parts_.picture1, parts_.swatch);
  EXPECT_EQ(button->backColor(), 1);
  // The same window and button are used again, so the new colour and border can only come from
  // settings read afresh by the second call.
  store_.WriteStartup("Button_Fill_Color=22222\nBorderless_Buttons=1\n");
  PrefsCallback(&window, parts_.picture1, parts_.swatch);
  EXPECT_EQ(button->backColor(), 22222);
  EXPECT_TRUE(button->borderless());
}

}  // namespace
}  // namespace keyfade
