#pragma once
// The screen key's matte, a row at a time: how far each pixel lies from the screen plate
// behind it. Two measures, the larger wins:
//   - colour difference: with d a colour's screen excess (its screen channel less the larger of
//     the other two), 1 - d(I) t / (128 d(P)) for pixel I, plate P and tolerance t, so that
//     a higher tolerance removes more. It is soft by nature (smoke, hair and shadows get
//     partial alpha) and does not care how brightly the screen is lit;
//   - the least opacity at which I is P blended with a colour inside the RGB cube (each
//     channel's way from P to 0 or to 255, at least 24 levels, less an allowance of 2.5 times
//     the screen's noise and 1 level, for the plate's own error, which its block means make
//     at a subject's side; the screen channel counts only below P). It keeps what the colour
//     difference would take from subjects of the screen's hue, and is exact on a pure screen.
// Below a floor f of 3 times the noise (relative to the screen's own excess, at most 1/2) the
// larger keys to 0, so that the screen's noise does; from f it rises linearly to meet itself
// at the knee, the larger of 1/2 and 2f, and above the knee it stays as it is: a soft pixel
// that is more subject than screen keeps its opacity, and what the noise and the plate's own
// error leave of the screen below it is damped as before. It becomes the nearest byte. Every
// step is single precision in a fixed order.

#include <cstddef>
#include <cstdint>

#include "keying/screen_colour.h"
#include "keying/screen_core.h"
#include "keying/screen_plate.h"

namespace keyfade {

struct ScreenMatteSettings {
  ScreenChannels channels;
  float scale = 1.0f;                // t / 128
  float allowance = 0.0f;            // 2.5 x noise + 1
  float floor = 0.0f;                // 3 x noise / excess, at most 1/2
  float knee = 0.5f;                 // where the floored opacity meets itself: 1/2 or 2f
  float rise = 1.0f;                 // knee / (knee - floor)
  float hueAllowance = 0.0f;         // noise + 1
  float hueChannelAllowance = 0.0f;  // noise / sqrt 2 + 1
  // The least alpha a lift takes from near a subject of the screen's hue, moved as the core's.
  std::uint8_t liftNearHue = 0;
  // The core's levels (keying/screen_core.h) moved from a matte stretched from f to 1 onto
  // this one's.
  CoreLevels core;
};
ScreenMatteSettings ScreenMatteSettingsOf(const ScreenPlate& plate, std::int32_t tolerance);

// alpha[x] for the n pixels of a row: colours c[0..2] (red, green, blue) and plate p[0..2].
void ScreenMatteRow(const std::uint8_t* const c[3], const float* const p[3],
                    const ScreenMatteSettings& settings, std::uint8_t* alpha, std::size_t n);
// The same, knowing the warmth w of the subject behind each pixel (keying/screen_warmth.h):
// the colour difference becomes 1 - (d(I) + w) t / (128 (d(P) + w)), which is the one above
// where w is 0.
void ScreenMatteRow(const std::uint8_t* const c[3], const float* const p[3],
                    const std::uint8_t* warmth, const ScreenMatteSettings& settings,
                    std::uint8_t* alpha, std::size_t n);

// hueOnly[x] is 1 where pixel x can only be a subject of the screen's hue over the plate
// (keying/screen_colour.h's OnlyOfScreenHue, with the noise and 1 level as allowance), else 0.
void ScreenHueOnlyRow(const std::uint8_t* const c[3], const float* const p[3],
                      const ScreenMatteSettings& settings, std::uint8_t* hueOnly, std::size_t n);

// dimmed[x] is 255 where pixel x's colour is the plate dimmed or greyed, a blend of it with a
// grey (a shadow, smoke), within the allowance: its two differences of the screen channel to
// the others, (d1, d2), are in proportion to the plate's (q1, q2),
// |d1 q2 - d2 q1| <= allowance (q1 + q2); else 0.
void ScreenDimmedRow(const std::uint8_t* const c[3], const float* const p[3],
                     const ScreenMatteSettings& settings, std::uint8_t* dimmed, std::size_t n);

// Solid pixels of the screen's hue lie within kCoreReach of clear screen too (a subject's rim),
// where the core does not raise them. With e the mean screen excess of the solid pixels near
// a pixel (keying/screen_warmth.h's HueSampleRow), the subject's own, a pixel whose
// (d(P) - d(I)) / (d(P) - e) is at least 3/4, where 0 < e < d(P), gets that opacity, floored as
// above, if it is higher; raised[x] becomes 1 where it is. It takes
//   - a pixel of alpha at least the core's from;
//   - one that can only be of the screen's hue (hueOnly[x] not 0), however low its alpha;
//   - one of alpha at least kLiftNearHue (moved as the core's levels) where the plate's blocks
//     hold a subject of the screen's hue nearby (nearHue[x] not 0) and whose colour turns from
//     the plate's: its two differences of the screen channel to the others, (d1, d2) against
//     the plate's (q1, q2), are not in proportion, |d1 q2 - d2 q1| > allowance (q1 + q2). A
//     darker rim of such a subject reads as a blend of the screen with a colour of its own
//     hue; a shadow or smoke only dims or greys the screen, which keeps the proportion, and a
//     pixel below a quarter opaque may as well be a thin strand of another colour.
inline constexpr std::int32_t kLiftNearHue = 64;
void ScreenLiftRow(const std::uint8_t* const c[3], const float* const p[3], const std::uint8_t* hue,
                   const std::uint8_t* hueOnly, const std::uint8_t* nearHue,
                   const ScreenMatteSettings& settings, std::uint8_t* alpha, std::uint8_t* raised,
                   std::size_t n);

}  // namespace keyfade
