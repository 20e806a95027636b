/*
 * Maps setting names to LookSettings fields through one table, kLookKeys, which both functions
 * walk from top to bottom. DefaultLookSettings copies the table's defaults and touches no store;
 * ReadLookSettings fetches each key as text, passing the default along, and turns that text into a
 * number with ParseLookValue. The first value that fails to parse ends the read with a Failure, so
 * a caller does not receive a partly filled result.
 */
#include "look/look_settings.h"

#include <QString>
#include <array>

#include "look/look_value.h"
#include "platform/controls/packed_color.h"
#include "platform/failure.h"
#include "platform/settings/settings_store.h"

namespace keyfade {
namespace {

// One row ties a stored name to its field by member pointer. A field without a row would stay 0 in
// both functions, and the array's fixed size must grow with the table.
struct LookKey {
  const char* name;
  std::int32_t LookSettings::*field;
  std::int32_t defaultValue;
};

// In the order the host's settings are read.
constexpr std::array<LookKey, 19> kLookKeys{{
    {"Shine_Color", &LookSettings::Shine_Color, PackedColor(224, 224, 224)},
    {"Shadow_Color", &LookSettings::Shadow_Color, PackedColor(32, 32, 32)},
    {"Half_Shine_Color", &LookSettings::Half_Shine_Color, PackedColor(192, 192, 192)},
    {"Half_Shadow_Color", &LookSettings::Half_Shadow_Color, PackedColor(112, 112, 112)},
    {"Button_Fill_Color", &LookSettings::Button_Fill_Color, PackedColor(192, 192, 192)},
    {"Scroll_Fill_Color", &LookSettings::Scroll_Fill_Color, PackedColor(143, 149, 158)},
    {"Scroll_Bar_Color", &LookSettings::Scroll_Bar_Color, PackedColor(255, 255, 255)},
    {"Tab_Highlight_Color", &LookSettings::Tab_Highlight_Color, PackedColor(255, 244, 208)},
    {"Ruler_Color", &LookSettings::Ruler_Color, PackedColor(250, 232, 184)},
    {"Textbox_Fill_Color", &LookSettings::Textbox_Fill_Color, PackedColor(85, 85, 102)},
    {"Textbox_Text_Color", &LookSettings::Textbox_Text_Color, PackedColor(255, 238, 136)},
    {"Special_Backdrop_Color", &LookSettings::Special_Backdrop_Color, PackedColor(143, 149, 158)},
    {"Special_Tool_Color", &LookSettings::Special_Tool_Color, PackedColor(201, 190, 193)},
    {"Special_Setting_Color", &LookSettings::Special_Setting_Color, PackedColor(182, 197, 197)},
    {"Special_Action_Color", &LookSettings::Special_Action_Color, PackedColor(189, 191, 181)},
    {"Borderless_Buttons", &LookSettings::Borderless_Buttons, 0},
    {"Borderless_Scrollers", &LookSettings::Borderless_Scrollers, 0},
    {"Borderless_Strings", &LookSettings::Borderless_Strings, 0},
    {"Borderless_Tabs", &LookSettings::Borderless_Tabs, 0},
}};

}  // namespace

LookSettings DefaultLookSettings() {
  LookSettings settings{};
  for (const LookKey& key : kLookKeys) settings.*key.field = key.defaultValue;
  return settings;
}

LookSettings ReadLookSettings() {
  StartupSettings store;
  LookSettings settings{};
  for (const LookKey& key : kLookKeys) {
    const QString name = QString::fromLatin1(key.name);
    const QString text = store.ReadText(name, key.defaultValue);
    try {
      settings.*key.field = ParseLookValue(text);
    } catch (const Failure& failure) {
      // Keeps the failure's number and puts the key before its text: "abc" stored under
      // Ruler_Color gives kTypeMismatch and a message starting "look setting Ruler_Color:". A
      // Failure from ReadText, outside the try, would not get this prefix.
      throw Failure(failure.number(),
                    QStringLiteral("look setting %1: %2").arg(name, failure.description()));
    }
  }
  return settings;
}

}  // namespace keyfade
