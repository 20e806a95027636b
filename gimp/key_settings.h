#pragma once
// What the plug-in keys with: the procedures' parameters after the image and drawable, in
// their order, and the values remembered between runs. Plain data, so that GIMP can store
// it as bytes.

#include <array>
#include <cstdint>
#include <string>

#include "keying/key_request.h"

namespace keyfade::gimp {

// Extra keys beside the first; together at most kMaxKeys.
inline constexpr std::int32_t kExtraKeysMax = static_cast<std::int32_t>(kMaxKeys) - 1;

struct KeySettings {
  // The key color's bytes. White, not the catalogue's black, is where a run with the last
  // values starts when there are none: the plug-in's own start since its first release.
  std::int32_t red = 255;
  std::int32_t green = 255;
  std::int32_t blue = 255;
  std::int32_t type = EntryOf(Setting::Type).range.byDefault;  // KeyType
  // In plug-in-keyfade2, 0 chooses the tolerance from the layer.
  std::int32_t tolerance = kToleranceSetting.byDefault;
  std::int32_t curve = EntryOf(Setting::Curve).range.byDefault;      // 0 or 1
  std::int32_t invert = EntryOf(Setting::Invert).range.byDefault;    // 0 or 1
  std::int32_t combine = EntryOf(Setting::Combine).range.byDefault;  // Combine
  std::int32_t sample = kSampleSetting.byDefault;  // odd: the side of the square a pick averages
  // The matte settings of plug-in-keyfade2; plug-in-keyfade leaves them at these values.
  std::int32_t unblend = kUnblendSetting.byDefault;  // 0 off
  std::int32_t black = kLevelsBlackSetting.byDefault;
  std::int32_t white = kLevelsWhiteSetting.byDefault;
  std::int32_t grow = kGrowSetting.byDefault;
  std::int32_t choke = kChokeSetting.byDefault;
  std::int32_t feather = kFeatherSetting.byDefault;
  std::int32_t extraKeyCount = 0;
  // red + 256 * green + 65536 * blue, as plug-in-keyfade2 takes them
  std::array<std::int32_t, kExtraKeysMax> extraKeys{};
};

enum class Procedure { Keyfade, Keyfade2 };

// plug-in-keyfade2's key type after the engine's own: the screen key, which keys a
// photographed screen away against the screen behind each pixel (the key color is the
// screen's). It removes the screen, so it needs invert 1, as unblend does.
inline constexpr std::int32_t kScreenType = PdbRange(EntryOf(Setting::Type)).max;
inline constexpr std::string_view kScreenTypeLabel =
    PdbChoices(EntryOf(Setting::Type))[static_cast<std::size_t>(kScreenType)];
static_assert(kScreenType == static_cast<std::int32_t>(kAllKeyTypeTexts.size()),
              "the screen key is the type after the engine's");

// Empty when every value keeps the catalogue's rules for `procedure`; otherwise one
// sentence, in the procedures' terms, that names the first value that does not.
std::string SettingsProblem(const KeySettings& settings, Procedure procedure = Procedure::Keyfade);

// The engine's request for settings without a problem.
KeyRequest RequestOf(const KeySettings& settings);

// A key in the PDB's packed form, red + 256 x green + 65536 x blue, as plug-in-keyfade2's
// extra keys take it, and back. The PDB's edge is the only place of this form; inside, a
// packed colour is keying/packed_colour.h's. KeyOfPdbColor reads any value, so a packed key
// out of range shows as one that the settings' check refuses.
std::int32_t PdbColorOf(const KeyColor& key);
KeyColor KeyOfPdbColor(std::int32_t packed);

}  // namespace keyfade::gimp
