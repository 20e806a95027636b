#pragma once
// The screen key's core: a subject of the screen's own hue (a blue snake on a blue screen, the
// green parts of an icon) is partly transparent to both measures of the matte, though it is
// solid. Such a pixel lies far from any clear screen, where a soft edge does not: a pixel
// farther than kCoreReach from every pixel of alpha kCoreClear or below, with alpha a between
// kCoreFrom and kCoreFrom + kCoreRamp, is raised towards 255 by the fraction (a - kCoreFrom) /
// kCoreRamp (to the nearest byte, halves up), and to 255 above it. Shadows, smoke and thin
// strands lie below kCoreFrom, or near clear screen, and keep their alpha.

#include <cstddef>
#include <cstdint>

namespace keyfade {

inline constexpr std::uint8_t kCoreClear = 5;
inline constexpr std::int32_t kCoreReach = 5;
inline constexpr std::int32_t kCoreFrom = 112;
inline constexpr std::int32_t kCoreRamp = 64;

// clear[x]: 255 where alpha[x] <= kCoreClear, else 0.
void ClearScreenRow(const std::uint8_t* alpha, std::uint8_t* clear, std::size_t n);

// nearClear[x] is the largest `clear` within kCoreReach of the pixel; alpha is raised in place
// and raised[x] is 1 where it rose (the subject's own colour), else 0.
void RaiseCoreRow(std::uint8_t* alpha, const std::uint8_t* nearClear, std::uint8_t* raised,
                  std::size_t n);
// raised[x] alone, as RaiseCoreRow gives it, with alpha left as it is.
void CoreMarksRow(const std::uint8_t* alpha, const std::uint8_t* nearClear, std::uint8_t* raised,
                  std::size_t n);
// RaiseCoreRow for a subject that may hold the screen's hue: own[x] is the pixel's screen
// excess (0 for none) and hue[x] the subject's excess near it (0 where no flat solid pixel of
// the screen's hue is near). A pixel of the screen's hue with no such pixel near is not raised
// (smoke and shadows keep their alpha), and one that is raised beside them becomes 255.
void RaiseCoreOfHueRow(std::uint8_t* alpha, const std::uint8_t* nearClear, const std::uint8_t* own,
                       const std::uint8_t* hue, std::uint8_t* raised, std::size_t n);

}  // namespace keyfade
