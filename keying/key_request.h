#pragma once
// What a user asks of one keying, in the user's terms (the tolerance 1-255, not the pass's
// factor), and every setting's range and default, declared once. Every front end builds a
// KeyRequest and hands it to the engine (keying/key_pixels.h); the steps run in this order:
//   1. the keyed alpha of each key;
//   2. with several keys, the highest of their alphas (the first key wins a tie);
//   3. invert, then combine with the image's own alpha;
//   4. unblend; 5. levels; 6. grow, then choke; 7. feather.
// The screen key (`screen`) takes the place of steps 1 to 4 (keying/screen_key.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keying/alpha_combine.h"
#include "keying/build_alpha_plane.h"
#include "keying/key_distance.h"
#include "keying/key_parameters.h"
#include "keying/key_type.h"

namespace keyfade {

// A whole-number setting: the words that name it in a message, its range and its default.
struct IntSetting {
  std::string_view name;
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::int32_t byDefault = 0;
  constexpr bool Holds(std::int64_t value) const { return value >= min && value <= max; }
};

inline constexpr IntSetting kToleranceSetting{"tolerance", kToleranceMin, kToleranceMax,
                                              kToleranceDefault};
// The width in pixels of the soft edge that unblend cleans; 0 is off.
inline constexpr IntSetting kUnblendSetting{"unblend", 0, 50, 0};
inline constexpr IntSetting kLevelsBlackSetting{"levels black", 0, 254, 0};
inline constexpr IntSetting kLevelsWhiteSetting{"levels white", 1, 255, 255};
inline constexpr IntSetting kGrowSetting{"grow", 0, 100, 0};
inline constexpr IntSetting kChokeSetting{"choke", 0, 100, 0};
inline constexpr IntSetting kFeatherSetting{"feather", 0, 100, 0};
inline constexpr std::size_t kMaxKeys = 8;

struct KeyRequest {
  // keys[0] .. keys[keyCount - 1], in the order given; keyCount is 1..kMaxKeys, or for the
  // screen key 0 (the screen colour found from the image) or 1 (the screen colour).
  std::array<KeyColor, kMaxKeys> keys{};
  std::int32_t keyCount = 1;
  KeyType type = KeyType::RgbDifference;
  std::int32_t tolerance = kToleranceSetting.byDefault;
  // Chooses the tolerance from the image (the histogram of first-kept tolerances); the
  // value of `tolerance` is then ignored.
  bool autoTolerance = false;
  bool curve = false;   // "Non-linear tolerance"
  bool invert = false;  // 255 - keyed alpha, before it is combined
  Combine combine = Combine::Replace;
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

// Empty when the engine can run the request; otherwise one sentence in plain words that
// names the first setting out of its range (for example "tolerance must be from 1 to 255,
// not 0"), for any front end to show.
std::string RequestProblem(const KeyRequest& request);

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
