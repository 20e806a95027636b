#include "look/look_settings.h"

#include <QString>
#include <array>

#include "look/look_value.h"
#include "platform/failure.h"
#include "platform/settings/settings_store.h"

namespace keyfade {
namespace {

struct LookKey {
  const char* name;
  std::int32_t LookSettings::*field;
  std::int32_t defaultValue;
};

// In the order the host's settings are read.
constexpr std::array<LookKey, 19> kLookKeys{{
    {"Shine_Color", &LookSettings::Shine_Color, 14737632},
    {"Shadow_Color", &LookSettings::Shadow_Color, 2105376},
    {"Half_Shine_Color", &LookSettings::Half_Shine_Color, 12632256},
    {"Half_Shadow_Color", &LookSettings::Half_Shadow_Color, 7368816},
    {"Button_Fill_Color", &LookSettings::Button_Fill_Color, 12632256},
    {"Scroll_Fill_Color", &LookSettings::Scroll_Fill_Color, 10392975},
    {"Scroll_Bar_Color", &LookSettings::Scroll_Bar_Color, 16777215},
    {"Tab_Highlight_Color", &LookSettings::Tab_Highlight_Color, 13694207},
    {"Ruler_Color", &LookSettings::Ruler_Color, 12118266},
    {"Textbox_Fill_Color", &LookSettings::Textbox_Fill_Color, 6706517},
    {"Textbox_Text_Color", &LookSettings::Textbox_Text_Color, 8974079},
    {"Special_Backdrop_Color", &LookSettings::Special_Backdrop_Color, 10392975},
    {"Special_Tool_Color", &LookSettings::Special_Tool_Color, 12697289},
    {"Special_Setting_Color", &LookSettings::Special_Setting_Color, 12961206},
    {"Special_Action_Color", &LookSettings::Special_Action_Color, 11911101},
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
      throw Failure(failure.number(),
                    QStringLiteral("look setting %1: %2").arg(name, failure.description()));
    }
  }
  return settings;
}

}  // namespace keyfade
