#pragma once
// What a user asks of one keying, in the user's terms (the tolerance 1-255, not the pass's
// factor); every setting's range, default and relations are the catalogue's
// (keying/settings_catalogue.h). Every front end builds a
// KeyRequest and hands it to the engine (keying/key_pixels.h); the steps run in this order:
//   1. the keyed alpha of each key;
//   2. with several keys, the highest of their alphas (the first key wins a tie);
//   3. invert, then combine with the image's own alpha;
//   4. unblend; 5. levels; 6. grow, then choke; 7. feather.
// The screen key (`screen`) takes the place of steps 1 to 4 (keying/screen_key.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keying/alpha_combine.h"
#include "keying/build_alpha_plane.h"
#include "keying/key_distance.h"
#include "keying/key_parameters.h"
#include "keying/key_type.h"
#include "keying/setting_problem.h"
#include "keying/settings_catalogue.h"

namespace keyfade {

struct KeyRequest {
  // keys[0] .. keys[keyCount - 1], in the order given; keyCount is 1..kMaxKeys, or for the
  // screen key 0 (the screen colour found from the image) or 1 (the screen colour).
  std::array<KeyColor, kMaxKeys> keys{};
  std::int32_t keyCount = 1;
  KeyType type = static_cast<KeyType>(EntryOf(Setting::Type).range.byDefault);
  std::int32_t tolerance = kToleranceSetting.byDefault;
  // Chooses the tolerance from the image (the histogram of first-kept tolerances); the
  // value of `tolerance` is then ignored.
  bool autoTolerance = false;
  bool curve = EntryOf(Setting::Curve).range.byDefault != 0;    // "Non-linear tolerance"
  bool invert = EntryOf(Setting::Invert).range.byDefault != 0;  // 255 - keyed alpha, first
  Combine combine = static_cast<Combine>(EntryOf(Setting::Combine).range.byDefault);
  std::int32_t unblend = kUnblendSetting.byDefault;
  std::int32_t levelsBlack = kLevelsBlackSetting.byDefault;
  std::int32_t levelsWhite = kLevelsWhiteSetting.byDefault;
  std::int32_t grow = kGrowSetting.byDefault;
  std::int32_t choke = kChokeSetting.byDefault;
  std::int32_t feather = kFeatherSetting.byDefault;
  // The screen key: a photographed screen keyed away against a plate of its own colour behind
  // every pixel, the colours unmixed from it. It always removes the screen, so `invert` plays
  // no part; `type` is not used, and unblend, several keys and an automatic tolerance are
  // problems. The tolerance (128 by default) makes it remove more above 128, less below.
  bool screen = false;
};

// The first rule of the catalogue that the request breaks: a setting out of its range, too
// many keys, or a relation (unblend without invert, levels black not below white, the screen
// key with a setting it excludes).
std::optional<SettingProblem> ProblemOfRequest(const KeyRequest& request);

// The screen key's relations alone: a setting it excludes given (a key type other than the
// default, unblend), an automatic tolerance, or more than one key colour.
std::optional<SettingProblem> ScreenProblem(const KeyRequest& request);

// ProblemOfRequest's problem in the engine's words (for example "tolerance must be from 1 to
// 255, not 0"); empty when the engine can run the request.
std::string RequestProblem(const KeyRequest& request);

// The value of a whole-number, flag or choice setting of the request; nothing for the
// settings that are not the request's (the key colours are read apart).
std::optional<std::int64_t> RequestValue(const KeyRequest& request, Setting setting);
// Sets one of those settings to `value` (0 or 1 for a flag, the index of a choice), which the
// caller has held to its range; false for a setting that is not the request's.
bool SetRequestValue(KeyRequest& request, Setting setting, std::int64_t value);

// The pass's settings for key `index` of a request without a problem, with `tolerance`
// (the request's own, or the one chosen for it) made the pass's factor.
PassSettings PassSettingsFor(const KeyRequest& request, std::int32_t tolerance,
                             std::int32_t index = 0);

// Whether the result needs the whole image at once (the screen key's plate): a tile of it
// keys differently, whatever its halo.
bool NeedsWholeImage(const KeyRequest& request);

// Whether any step after combine runs (unblend, levels, grow, choke, feather).
bool RefinesMatte(const KeyRequest& request);

// How many pixels away from a pixel its result may look: the halo that a tile of the image
// needs around it for its result to equal the whole image's.
std::int32_t HaloOf(const KeyRequest& request);

}  // namespace keyfade
