#pragma once
// The screen key's core: a subject of the screen's own hue (a blue snake on a blue screen, the
// green parts of an icon) is partly transparent to both measures of the matte, though it is
// solid. Such a pixel lies far from any clear screen, where a soft edge does not: a pixel
// farther than kCoreReach from every pixel of alpha kCoreClear or below, with alpha a between
// kCoreFrom and kCoreFrom + kCoreRamp, is raised towards 255 by the fraction (a - kCoreFrom) /
// kCoreRamp (to the nearest byte, halves up), and to 255 above it. Shadows, smoke and thin
// strands lie below kCoreFrom, or near clear screen, and keep their alpha.
// kCoreClear and kCoreFrom are levels of a matte stretched from its noise floor to 1; a matte that
// keeps its opacity above the floor (keying/screen_matte.h) moves them by the same stretch
// (CoreLevels), so that the core takes the same pixels.

#include <cstddef>
#include <cstdint>

namespace keyfade {

inline constexpr std::uint8_t kCoreClear = 5;
inline constexpr std::int32_t kCoreReach = 5;
inline constexpr std::int32_t kCoreFrom = 112;
inline constexpr std::int32_t kCoreRamp = 64;

// The core's levels for a matte of one screen: clear at or below `clear`, raised from `from`
// (over kCoreRamp).
struct CoreLevels {
  std::uint8_t clear = kCoreClear;
  std::uint8_t from = kCoreFrom;
};

// clear[x]: 255 where alpha[x] <= clearest (the levels' clear), else 0.
void ClearScreenRow(const std::uint8_t* alpha, std::uint8_t clearest, std::uint8_t* clear,
                    std::size_t n);

// The same disc worked out a row at a time. distance[x]: how far along the row the nearest
// pixel of alpha kCoreClear or below lies (0 for the pixel itself), kCoreReach + 1 where none
// lies within kCoreReach.
void ClearDistanceRow(const std::uint8_t* alpha, std::uint8_t clearest, std::uint8_t* distance,
                      std::size_t n);
// nearClear[x]: 255 where a pixel of alpha kCoreClear or below lies within kCoreReach of pixel
// x of row y (the largest `clear` within the disc), else 0; distance[kCoreReach + dy] is
// ClearDistanceRow of row y + dy (-kCoreReach <= dy <= kCoreReach), nullptr outside the image.
void NearClearRow(const std::uint8_t* const distance[2 * kCoreReach + 1], std::uint8_t* nearClear,
                  std::size_t n);

// nearClear[x] is the largest `clear` within kCoreReach of the pixel; alpha is raised in place
// and raised[x] is 1 where it rose (the subject's own colour), else 0.
void RaiseCoreRow(std::uint8_t* alpha, const std::uint8_t* nearClear, const CoreLevels& levels,
                  std::uint8_t* raised, std::size_t n);
// raised[x] alone, as RaiseCoreRow gives it, with alpha left as it is.
void CoreMarksRow(const std::uint8_t* alpha, const std::uint8_t* nearClear,
                  const CoreLevels& levels, std::uint8_t* raised, std::size_t n);
// RaiseCoreRow for a subject that may hold the screen's hue: own[x] is the pixel's screen
// excess (0 for none) and hue[x] the subject's excess near it (0 where no flat solid pixel of
// the screen's hue is near). A pixel of the screen's hue with no such pixel near is not raised
// (smoke and shadows keep their alpha), and one that is raised beside them becomes 255.
void RaiseCoreOfHueRow(std::uint8_t* alpha, const std::uint8_t* nearClear, const std::uint8_t* own,
                       const std::uint8_t* hue, const CoreLevels& levels, std::uint8_t* raised,
                       std::size_t n);

}  // namespace keyfade
