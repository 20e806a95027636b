#pragma once
// The filter's one window, "Color key to alpha": the preview of the image on the left,
// the key controls on the right, Ok and Cancel along the bottom. It works on the
// module-wide state (hostlink/module1.h): picking on the preview sets the key colour,
// every change of an input runs one keying pass over PlaneA and hands it to the host.
// The host reaches it through PanelOperations; Show() loads it (runs Form_Load) once.
// When it has unloaded (Ok, Cancel or closing) it emits unloaded().
//
// The controls keep the names that the host and its look settings know them by:
//   Picture1              the preview; pressing or dragging on it picks the key colour
//   sk_button3            the key swatch, filled with the key colour
//   Combo1, Label3        the key type (kKeyTypeTexts) and its caption "Key type"
//   HProp1, Label1        the tolerance slider and its caption "Tolerance"
//   Label6                the slider's value, beside it
//   Check1, Label10       "Non-linear tolerance"; clicking the caption toggles the box
//   Label7 to Label9      empty: placed in the layout, so that the look may style them
//   sk_button1, sk_button2  Ok and Cancel
//   Line1, Line2          the two-tone rule above Ok and Cancel
//   Image1                holds the wallpaper, outside the visible area, for Draw_Pattern
// doscale draws the image into Picture1 at its size. HProp2_Change to HProp4_Change and
// Picture1_Paint do nothing: they are members of the panel's bus interface, which the host
// may call, so they answer and change nothing.

#include <memory>

#include "platform/controls/filter_window.h"
#include "platform/panel_operations.h"

namespace keyfade {

class AlphaPass;
struct PassSettings;
class CheckBox;
class ComboBox;
class ImageBox;
class Label;
class Line;
class PictureBox;
class StyledButton;
class StyledSlider;

class KeyfadePanel : public FilterWindow, public PanelOperations {
  Q_OBJECT

 public:
  KeyfadePanel();
  ~KeyfadePanel() override;

  // PanelOperations. Show() reports a failure that leaves Form_Load as an unhandled
  // failure and then shows nothing.
  void Show() override;
  void DoChange() override;
  // Paints the wallpaper on `surface` when called inside its paint event; otherwise asks
  // the surface to repaint and returns.
  void Draw_Pattern(QObject* surface) override;
  void doscale() override;
  void Check1_Click() override;
  void HProp1_Change() override;
  void HProp2_Change() override {}
  void HProp3_Change() override {}
  void HProp4_Change() override {}
  void Picture1_Paint() override {}
  void PrefsCallback(QObject* window) override;

  bool isLoaded() const { return loaded_; }
  bool isUnloaded() const { return unloaded_; }

 signals:
  void unloaded();

 protected:
  void PaintForm() override;  // Form_Paint
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ConnectEvents();
  void Form_Load();
  void Form_Unload();
  void Unload();
  void Picture1_MouseDown(int button, int shift, float x, float y);
  void Picture1_MouseMove(int button, int shift, float x, float y);
  void Combo1_Click();
  void Label10_Click();
  void HProp1_Scroll();
  void sk_button1_Click();
  void sk_button2_Click();
  void Cancel();
  void RunPass(const PassSettings& settings);

  CheckBox* Check1 = nullptr;
  ComboBox* Combo1 = nullptr;
  StyledButton* sk_button3 = nullptr;
  StyledSlider* HProp1 = nullptr;
  StyledButton* sk_button1 = nullptr;
  StyledButton* sk_button2 = nullptr;
  PictureBox* Picture1 = nullptr;
  Label* Label10 = nullptr;
  Label* Label9 = nullptr;
  Label* Label8 = nullptr;
  Label* Label7 = nullptr;
  Label* Label6 = nullptr;
  Label* Label3 = nullptr;
  Label* Label1 = nullptr;
  Line* Line2 = nullptr;
  Line* Line1 = nullptr;
  ImageBox* Image1 = nullptr;

  std::unique_ptr<AlphaPass> pass_;  // built over the colour planes at the first pass
  bool loaded_ = false;
  bool unloaded_ = false;
};

}  // namespace keyfade
