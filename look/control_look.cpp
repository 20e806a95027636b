/*
 * Turns one set of look values into writes on a control's named properties. ApplyControlLook asks
 * KindOf for the control's kind and picks the properties to write; buttons and sliders have longer
 * sequences of their own, which end in a Refresh. Writes and calls go through Set and Call, which
 * drop a Failure so that the next step still runs. No state is kept between calls: the look comes
 * in as an argument and the result lives in the control.
 */
#include "look/control_look.h"

#include <QString>
#include <QVariant>

#include "platform/controls/member_access.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

// Text boxes take the text-field colours; labels keep black text on whatever shows
// through them.
std::int32_t TextBoxBackColor(const LookSettings& look) { return look.Textbox_Fill_Color; }
std::int32_t TextBoxForeColor(const LookSettings& look) { return look.Textbox_Text_Color; }
constexpr std::int32_t kLabelForeColor = 0;

constexpr double kButtonGradient = 1.2;
constexpr double kSpecialButtonGradient = 1.3;

// Swallows only Failure, so an exception of another type still reaches the caller of
// ApplyControlLook.
void Set(QObject* control, const char* member, const QVariant& value) {
  try {
    SetMember(control, member, value);
  } catch (const Failure&) {
  }
}

void SetColor(QObject* control, const char* member, std::int32_t packed) {
  Set(control, member, QVariant(static_cast<int>(packed)));
}

void Call(QObject* control, const char* member) {
  try {
    CallMember(control, member);
  } catch (const Failure&) {
  }
}

// Read anew for every comparison; a Tag that cannot be read matches no tag.
bool TagIs(QObject* control, const char* tag) {
  try {
    return GetMember(control, "Tag").toString() == QLatin1String(tag);
  } catch (const Failure&) {
    return false;
  }
}

void ApplyButtonLook(QObject* button, const LookSettings& look) {
  // A button tagged "Color" keeps its own colours, gradient and border: nothing is written to it
  // and Refresh is not called.
  if (TagIs(button, "Color")) return;
  SetColor(button, "Highlight", look.Shine_Color);
  SetColor(button, "Shadow", look.Shadow_Color);
  SetColor(button, "BackColor", look.Button_Fill_Color);
  Set(button, "Gradient", kButtonGradient);
  // The tag blocks override the fill and gradient written above, so they must come after them: a
  // "Setting" button first gets Button_Fill_Color and 1.2, then Special_Setting_Color and 1.3. A
  // button with another tag, or one whose Tag cannot be read, keeps the first pair.
  if (TagIs(button, "Setting")) {
    SetColor(button, "BackColor", look.Special_Setting_Color);
    Set(button, "Gradient", kSpecialButtonGradient);
  }
  if (TagIs(button, "Action")) {
    SetColor(button, "BackColor", look.Special_Action_Color);
    Set(button, "Gradient", kSpecialButtonGradient);
  }
  if (TagIs(button, "Tool")) {
    SetColor(button, "BackColor", look.Special_Tool_Color);
    Set(button, "Gradient", kSpecialButtonGradient);
  }
  // The two border flags do not test alike: buttons lose their border only at exactly 1.
  Set(button, "Borderless", look.Borderless_Buttons == 1);
  // Runs after the property writes, even when some of them failed.
  Call(button, "Refresh");
}

void ApplySliderLook(QObject* slider, const LookSettings& look) {
  SetColor(slider, "BackColor", look.Scroll_Fill_Color);
  SetColor(slider, "ForeColor", look.Scroll_Bar_Color);
  // A value other than 0 takes the flat branch, so 2 or -1 flattens sliders while buttons are
  // still given Borderless false.
  if (look.Borderless_Scrollers == 0) {
    SetColor(slider, "Highlight", look.Shine_Color);
    SetColor(slider, "Shadow", look.Shadow_Color);
  } else {
    // A bevel in the track's own colour draws the slider flat.
    SetColor(slider, "Highlight", look.Scroll_Fill_Color);
    SetColor(slider, "Shadow", look.Scroll_Fill_Color);
  }
  Call(slider, "Refresh");
}

}  // namespace

std::int32_t WindowBackColor(const LookSettings& look) { return look.Special_Backdrop_Color; }

void ApplyControlLook(QObject* control, const LookSettings& look) {
  switch (KindOf(control)) {
    case ControlKind::CheckBoxOrFrame:
      SetColor(control, "BackColor", WindowBackColor(look));
      break;
    case ControlKind::TextBox:
      SetColor(control, "BackColor", TextBoxBackColor(look));
      SetColor(control, "ForeColor", TextBoxForeColor(look));
      break;
    case ControlKind::ComboBox:
      SetColor(control, "BackColor", look.Textbox_Fill_Color);
      SetColor(control, "ForeColor", look.Textbox_Text_Color);
      break;
    case ControlKind::Label:
      SetColor(control, "ForeColor", kLabelForeColor);
      break;
    case ControlKind::StyledButton:
      ApplyButtonLook(control, look);
      break;
    case ControlKind::StyledSlider:
      ApplySliderLook(control, look);
      break;
    case ControlKind::FileListBox:
    case ControlKind::ListBox:
      SetColor(control, "ForeColor", look.Textbox_Text_Color);
      SetColor(control, "BackColor", look.Textbox_Fill_Color);
      break;
    case ControlKind::None:
      break;
  }
}

}  // namespace keyfade
