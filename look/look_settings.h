#pragma once
// The host's look: 15 colours (red + 256 * green + 65536 * blue) and 4 flags, read from
// the host's settings store every time the look is applied.

#include <cstdint>

namespace keyfade {

struct LookSettings {
  std::int32_t Shine_Color;
  std::int32_t Shadow_Color;
  std::int32_t Half_Shine_Color;
  std::int32_t Half_Shadow_Color;
  std::int32_t Button_Fill_Color;
  std::int32_t Scroll_Fill_Color;
  std::int32_t Scroll_Bar_Color;
  std::int32_t Tab_Highlight_Color;
  std::int32_t Ruler_Color;
  std::int32_t Textbox_Fill_Color;
  std::int32_t Textbox_Text_Color;
  std::int32_t Special_Backdrop_Color;
  std::int32_t Special_Tool_Color;
  std::int32_t Special_Setting_Color;
  std::int32_t Special_Action_Color;
  std::int32_t Borderless_Buttons;    // buttons borderless only when exactly 1
  std::int32_t Borderless_Scrollers;  // sliders flat when not 0
  std::int32_t Borderless_Strings;
  std::int32_t Borderless_Tabs;
  friend bool operator==(const LookSettings&, const LookSettings&) = default;
};

// The defaults that stand in for keys the store does not hold.
LookSettings DefaultLookSettings();

// Reads the 19 keys in the order above, each with its default. A stored value that is
// not a number or does not fit 32 bits stops the reading at its key, whether or not the
// window uses that key: throws Failure naming the key. Each reading opens the store
// anew; nothing is cached.
LookSettings ReadLookSettings();

}  // namespace keyfade
