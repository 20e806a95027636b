#include "panel/keyfade_panel.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "hostlink/module1.h"
#include "keying/alpha_pass.h"
#include "keying/key_parameters.h"
#include "keying/key_request.h"
#include "look/look_application.h"
#include "look/wallpaper.h"
#include "panel/eyedropper_cursor.h"
#include "panel/panel_icon.h"
#include "panel/preview_mapping.h"
#include "platform/controls/check_box.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/control_font.h"
#include "platform/controls/image_box.h"
#include "platform/controls/label.h"
#include "platform/controls/line.h"
#include "platform/controls/member_access.h"
#include "platform/controls/packed_color.h"
#include "platform/controls/picture_box.h"
#include "platform/controls/styled_button.h"
#include "platform/controls/styled_slider.h"
#include "platform/failure.h"
#include "platform/host_members.h"
#include "platform/memfd_plane.h"
#include "platform/report/unhandled_failure.h"

namespace keyfade {
namespace {

constexpr int kClientWidth = 453;
constexpr int kClientHeight = 247;

HostAutomation& Host() {
  if (!module1().HostLink) {
    throw Failure(failure::kNoHost, QStringLiteral("the filter is not attached to the host"));
  }
  return *module1().HostLink;
}

// True when every plane covers x 0..MaxX and y 0..MaxY, so that passes over them stay
// inside their memory.
bool PlanesCoverBounds() {
  const Module1& m = module1();
  const auto columns = ExtentOfBound(m.MaxX), rows = ExtentOfBound(m.MaxY);
  for (const ChannelPlane* plane : {&m.PlaneR, &m.PlaneG, &m.PlaneB, &m.PlaneA}) {
    if (plane->columns() != columns || plane->rows() != rows) return false;
  }
  return true;
}

// A copy of `plane` in a memfd of its own.
ChannelPlane MemfdCopyOf(const ChannelPlane& plane) {
  ChannelPlane copy = NewMemfdPlane(plane.columns(), plane.rows());
  if (plane.size() != 0) std::memcpy(copy.data(), plane.data(), plane.size());
  return copy;
}

// Runs one step of a pass that goes on whatever the step does.
template <class Step>
void Skipping(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

KeyfadePanel::KeyfadePanel() {
  setWindowTitle(QStringLiteral("Color key to alpha"));
  setWindowIcon(PanelIcon());
  // A fixed-size window with a close button and a task-bar entry, no minimise or maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  setBackColor(kPackedSlate);
  BuildControls();
  ConnectEvents();
}

KeyfadePanel::~KeyfadePanel() = default;

void KeyfadePanel::BuildControls() {
  const QFont styledFont = DefaultStoredFont();

  Check1 = AddControl<CheckBox>(QStringLiteral("Check1"));
  Check1->setGeometry(310, 96, 13, 13);
  Check1->setText(QStringLiteral("Check1"));
  Check1->setBackColor(kPackedGrey);
  Check1->setValue(0);

  Combo1 = AddControl<ComboBox>(QStringLiteral("Combo1"));
  Combo1->setGeometry(310, 40, 110, 21);
  for (const std::string_view text : kKeyTypeTexts) {
    Combo1->addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  }
  Combo1->setEditText(Combo1->itemText(0));

  sk_button3 = AddControl<StyledButton>(QStringLiteral("sk_button3"));
  sk_button3->setGeometry(310, 8, 25, 25);
  sk_button3->setCaption(QString());
  sk_button3->setStoredFont(styledFont);
  sk_button3->setBorderless(true);
  sk_button3->setGradient(1.1);

  HProp1 = AddControl<StyledSlider>(QStringLiteral("HProp1"));
  HProp1->setGeometry(310, 68, 110, 19);
  HProp1->setMinText(QString::number(kToleranceMin));
  HProp1->setMaxText(QString::number(kToleranceMax));
  HProp1->setValue(kToleranceDefault);
  HProp1->setBackColor(kPackedSlate);
  HProp1->setForeColor(kPackedWhite);
  HProp1->setHighlight(kPackedLightGrey);
  HProp1->setStoredFont(styledFont);

  sk_button1 = AddControl<StyledButton>(QStringLiteral("sk_button1"));
  sk_button1->setGeometry(4, 224, 60, 21);
  sk_button1->setCaption(QStringLiteral("Ok"));
  sk_button1->setStoredFont(styledFont);

  sk_button2 = AddControl<StyledButton>(QStringLiteral("sk_button2"));
  sk_button2->setGeometry(390, 224, 60, 21);
  sk_button2->setCaption(QStringLiteral("Cancel"));
  sk_button2->setStoredFont(styledFont);

  Picture1 = AddControl<PictureBox>(QStringLiteral("Picture1"));
  Picture1->setGeometry(4, 4, 240, 210);
  Picture1->setBackColor(kPackedSilver);
  Picture1->setCursor(EyedropperCursor());

  struct LabelPlace {
    Label** label;
    const char* name;
    QRect place;
    const char* caption;
    int alignment;  // 0 left, 1 right
  };
  const LabelPlace labels[] = {
      {&Label10, "Label10", {328, 96, 103, 15}, "Non-linear tolerance", 0},
      {&Label9, "Label9", {424, 164, 25, 17}, "", 0},
      {&Label8, "Label8", {424, 142, 25, 17}, "", 0},
      {&Label7, "Label7", {424, 120, 25, 17}, "", 0},
      {&Label6, "Label6", {424, 68, 25, 17}, "", 0},
      {&Label3, "Label3", {256, 42, 49, 17}, "Key type", 1},
      {&Label1, "Label1", {256, 72, 49, 17}, "Tolerance", 1},
  };
  for (const LabelPlace& place : labels) {
    Label* label = AddControl<Label>(QString::fromLatin1(place.name));
    label->setGeometry(place.place);
    label->setCaption(QString::fromLatin1(place.caption));
    label->setAlignmentCode(place.alignment);
    label->setBackStyle(0);
    *place.label = label;
  }

  // Two lines a pixel apart, light under dark, make the sunken rule above the buttons.
  Line2 = AddControl<Line>(QStringLiteral("Line2"));
  Line2->SetEnds(0, 221, 454, 221);
  Line2->setBorderColor(kPackedLightGrey);
  Line1 = AddControl<Line>(QStringLiteral("Line1"));
  Line1->SetEnds(1, 219, 454, 219);
  Line1->setBorderColor(kPackedDarkGrey);

  Image1 = AddControl<ImageBox>(QStringLiteral("Image1"));
  Image1->setGeometry(462, 230, 129, 113);
}

void KeyfadePanel::ConnectEvents() {
  connect(Picture1, &PictureBox::MouseDown, this, &KeyfadePanel::Picture1_MouseDown);
  connect(Picture1, &PictureBox::MouseMove, this, &KeyfadePanel::Picture1_MouseMove);
  connect(Combo1, &ComboBox::Click, this, &KeyfadePanel::Combo1_Click);
  connect(Check1, &CheckBox::Click, this, &KeyfadePanel::Check1_Click);
  connect(Label10, &Label::Click, this, &KeyfadePanel::Label10_Click);
  connect(HProp1, &StyledSlider::Change, this, &KeyfadePanel::HProp1_Change);
  connect(HProp1, &StyledSlider::Scroll, this, &KeyfadePanel::HProp1_Scroll);
  connect(sk_button1, &StyledButton::Click, this, &KeyfadePanel::sk_button1_Click);
  connect(sk_button2, &StyledButton::Click, this, &KeyfadePanel::sk_button2_Click);
}

void KeyfadePanel::Show() {
  if (!loaded_) {
    loaded_ = true;
    try {
      Form_Load();
    } catch (const Failure& failure) {
      ReportUnhandledFailure(failure);
      return;
    }
    // Centred on the screen under the pointer: the host's own window is out of sight.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  if (unloaded_) return;
  if (isVisible()) {
    raise();
    activateWindow();
  } else {
    show();
  }
}

void KeyfadePanel::Form_Load() {
  if (module1().HostLink) LoadWallpaper(*module1().HostLink, Image1);
  keyfade::PrefsCallback(this, Picture1, sk_button3);
  doscale();
  HProp1_Change();
  HProp2_Change();
  HProp3_Change();
  HProp4_Change();
}

void KeyfadePanel::PaintForm() { keyfade::Draw_Pattern(this, Image1); }

void KeyfadePanel::Draw_Pattern(QObject* surface) {
  auto* window = qobject_cast<FilterWindow*>(surface);
  if (window && window->isPainting()) {
    keyfade::Draw_Pattern(surface, Image1);
  } else if (auto* widget = qobject_cast<QWidget*>(surface)) {
    widget->update();
  }
}

void KeyfadePanel::PrefsCallback(QObject* window) {
  if (talkingToHost_) {
    heldWalk_ = window;  // after the calls under way; a newer request replaces it
    walkHeld_ = true;
    return;
  }
  keyfade::PrefsCallback(window, Picture1, sk_button3);
}

void KeyfadePanel::doscale() {
  const Module1& m = module1();
  if (m.MaxX < 0 || m.MaxY < 0 || !PlanesCoverBounds()) return;  // an empty image: no pixel
  const std::int32_t width = RoundedExtent(Picture1->scaleWidth());
  const std::int32_t height = RoundedExtent(Picture1->scaleHeight());
  for (std::int32_t y = 0; y <= height; ++y) {
    const auto sy = static_cast<std::uint32_t>(PreviewSample(y, height, m.MaxY));
    for (std::int32_t x = 0; x <= width; ++x) {
      const auto sx = static_cast<std::uint32_t>(PreviewSample(x, width, m.MaxX));
      Picture1->PSet(x, y,
                     m.PlaneR.at(sx, sy) + 256 * m.PlaneG.at(sx, sy) + 65536 * m.PlaneB.at(sx, sy));
    }
  }
}

void KeyfadePanel::Picture1_MouseDown(int button, int shift, float x, float y) {
  Picture1_MouseMove(button, shift, x, y);
}

void KeyfadePanel::Picture1_MouseMove(int button, int /*shift*/, float x, float y) {
  if (button == 0) return;
  Module1& m = module1();
  const std::int32_t sx = PickedIndex(x, static_cast<float>(Picture1->scaleWidth()), m.MaxX);
  const std::int32_t sy = PickedIndex(y, static_cast<float>(Picture1->scaleHeight()), m.MaxY);
  // An empty image has no pixel to pick: the key colour stays, the pass still runs.
  if (sx >= 0 && sy >= 0 && PlanesCoverBounds()) {
    const auto px = static_cast<std::uint32_t>(sx), py = static_cast<std::uint32_t>(sy);
    m.KeyR = m.PlaneR.at(px, py);
    m.KeyG = m.PlaneG.at(px, py);
    m.KeyB = m.PlaneB.at(px, py);
    sk_button3->setBackColor(m.KeyR + 256 * m.KeyG + 65536 * m.KeyB);
    sk_button3->Refresh();
  }
  DoChange();
}

void KeyfadePanel::Combo1_Click() { DoChange(); }

void KeyfadePanel::Check1_Click() { DoChange(); }

void KeyfadePanel::Label10_Click() {
  Check1->setValue(Check1->value() == 0 ? 1 : 0);
  Check1_Click();
}

void KeyfadePanel::HProp1_Change() { Label6->setCaption(QString::number(HProp1->value())); }

void KeyfadePanel::HProp1_Scroll() {
  HProp1_Change();
  DoChange();
}

void KeyfadePanel::DoChange() {
  // The host may call in while a pass (or Cancel) waits on it. A pass started then would
  // rewrite PlaneA while the host may still be reading it, and the waits would nest
  // without bound: the request is kept instead, and one more pass runs when the current
  // one's calls have ended, reading the settings as they stand then.
  if (talkingToHost_) {
    passWanted_ = true;
    return;
  }
  {
    const TalkingToHost talking(talkingToHost_);
    do {
      passWanted_ = false;
      RunPassAndSend();
    } while (passWanted_ && !unloaded_);
  }
  RunHeldWalk();
}

void KeyfadePanel::RunPassAndSend() {
  Module1& m = module1();
  // The four inputs, each read once, here.
  KeyRequest request;
  request.type = KeyTypeFromText(Combo1->currentText().toStdString());
  request.keys[0] = KeyColor{m.KeyR, m.KeyG, m.KeyB};
  // A slider that cannot be read leaves the highest tolerance, whose factor is 0.
  request.tolerance = kToleranceSetting.max;
  Skipping([&] { request.tolerance = GetMember(HProp1, "Value").toInt(); });
  request.curve = Check1->value() == 1;

  Skipping([&] { RunPass(PassSettingsFor(request, request.tolerance)); });
  bool sent = false;
  Skipping([&] {
    Host().SendPlane(host_member::kSetabuffer, m.PlaneA);
    sent = true;
  });
  // A call that got no answer may still be read by the host later: the next pass must
  // not write into the memory it was given.
  if (!sent) Skipping([&] { m.PlaneA = MemfdCopyOf(m.PlaneA); });
  Skipping([&] { Host().Invoke(host_member::kInitmarquee); });
  Skipping([&] { Host().Invoke(host_member::kRefresh); });
}

void KeyfadePanel::RunHeldWalk() {
  if (!walkHeld_ || unloaded_) return;
  walkHeld_ = false;
  const QPointer<QObject> window = std::exchange(heldWalk_, nullptr);
  if (window) keyfade::PrefsCallback(window, Picture1, sk_button3);
}

void KeyfadePanel::RunPass(const PassSettings& settings) {
  Module1& m = module1();
  if (!PlanesCoverBounds()) return;
  if (!pass_) pass_ = std::make_unique<AlphaPass>(m.PlaneR, m.PlaneG, m.PlaneB, m.MaxX, m.MaxY);
  if (IsReadOnlyPlane(m.PlaneA)) {
    // Start-up keeps the host's sealed alpha plane as it is. The pass rewrites every byte,
    // so it goes into a new memfd, uncopied, which takes the plane's place once complete.
    ChannelPlane own = NewMemfdPlane(m.PlaneA.columns(), m.PlaneA.rows());
    pass_->Run(settings, own);
    m.PlaneA = std::move(own);
    return;
  }
  pass_->Run(settings, m.PlaneA);
}

void KeyfadePanel::sk_button1_Click() {
  DoChange();
  Unload();
}

void KeyfadePanel::sk_button2_Click() {
  try {
    Cancel();
  } catch (const Failure& failure) {
    ReportUnhandledFailure(failure);
    return;
  }
  Unload();
}

void KeyfadePanel::Cancel() {
  const Module1& m = module1();
  HostAutomation& host = Host();
  // A pass the host asks for meanwhile would follow Cancel's planes: it is dropped with
  // the panel's unloading.
  const TalkingToHost talking(talkingToHost_);
  host.SendPlane(host_member::kSetRbuffer, m.StartR);
  host.SendPlane(host_member::kSetGbuffer, m.StartG);
  host.SendPlane(host_member::kSetBbuffer, m.StartB);
  host.SendPlane(host_member::kSetabuffer, m.StartA);
  host.Invoke(host_member::kInitmarquee);
  host.Invoke(host_member::kRefresh);
}

void KeyfadePanel::Unload() {
  if (!unloaded_) close();
}

void KeyfadePanel::closeEvent(QCloseEvent* event) {
  event->accept();  // Form_Unload never refuses
  if (unloaded_) return;
  unloaded_ = true;
  Form_Unload();
  emit unloaded();
}

void KeyfadePanel::Form_Unload() {}

}  // namespace keyfade
