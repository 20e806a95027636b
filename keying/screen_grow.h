#pragma once
// Growing a solid subject of the screen's hue out to its rim, in a shot whose plate found such
// a subject. A shadow or smoke over the screen is the screen blended with a grey: its colour
// lies on the triangle of the plate P, black and white. A shaded subject of the screen's hue
// (a green ball's dark side on a green screen) can be as transparent to the matte as a shadow,
// but its colour lies off that triangle. Such pixels (the grow candidates: alpha at least
// kGrowFrom, a screen excess above kGrowExcess, more than kGrowOff levels from the triangle)
// are solid where they lie far from clear screen (no pixel of the core's clear level within
// kGrowReach, a square), and the solid region grows from there through candidates, kGrowSteps
// 8-connected steps: a bounded growth that gives the same pixels however the rows are shared
// among threads. Warm strands and edges, which are blends with colours off the grey too, lie
// near clear screen and take no part unless joined to such a core.

#include <cstddef>
#include <cstdint>

namespace keyfade {

inline constexpr std::uint8_t kGrowFrom = 16;
inline constexpr std::uint8_t kGrowExcess = 8;
inline constexpr float kGrowOff = 10.0f;
inline constexpr std::int32_t kGrowReach = 12;
inline constexpr std::int32_t kGrowSteps = 12;

// The squared distance of colour (r, g, b) from the triangle of plate (pr, pg, pb), black and
// white.
float GreyBlendDistanceSquared(float r, float g, float b, float pr, float pg, float pb);

// candidate[x] becomes 1 where excess[x] > kGrowExcess and the colour lies farther than
// kGrowOff from the triangle of the plate p there, else 0.
void GrowCandidateRow(const std::uint8_t* const c[3], const float* const p[3],
                      const std::uint8_t* excess, std::uint8_t* candidate, std::size_t n);

// candidate[x] stays 1 only where alpha[x] >= kGrowFrom; clearAlong[x] becomes 1 where a pixel
// of alpha `clearest` or below lies within kGrowReach along the row, else 0. Returns whether
// any candidate is left.
bool GrowGateRow(const std::uint8_t* alpha, std::uint8_t clearest, std::uint8_t* candidate,
                 std::uint8_t* clearAlong, std::size_t n);

// grown[x]: 1 where candidate[x] is 1 and no row of `clearAlong` (rows[0 .. count - 1], the
// rows within kGrowReach) is 1 at x, else 0. Returns whether any pixel is.
bool GrowCoreRow(const std::uint8_t* candidate, const std::uint8_t* const* clearAlong,
                 std::size_t count, std::uint8_t* grown, std::size_t n);

// One step: to[x] is 1 where candidate[x] is 1 and any of the 3 x 3 pixels of `from` around it
// is (from[0], from[1], from[2]: the rows above, at and below; nullptr outside the image).
// `column` is room for n bytes.
void GrowStepRow(const std::uint8_t* candidate, const std::uint8_t* const from[3],
                 std::uint8_t* column, std::uint8_t* to, std::size_t n);

}  // namespace keyfade
