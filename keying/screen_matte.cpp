#include "keying/screen_matte.h"

#include <algorithm>
#include <cmath>

namespace keyfade {
namespace {

constexpr float kLeastRoom = 24.0f;
constexpr float kLiftLeast = 0.75f;
// Below half opacity a pixel may still be screen that its noise, or light that the plate's
// blocks do not follow (a fold in the cloth), misreads; above it, it is more subject than screen.
constexpr float kKnee = 0.5f;

float Smaller(float a, float b) { return a < b ? a : b; }

// An opacity with the noise floor f applied: 0 below f, rising from there to meet itself at
// the knee k, itself above, at most 1; rise = k / (k - f).
[[gnu::always_inline]] inline float Floored(float opacity, float floor, float knee, float rise) {
  const float rising = ScreenLarger(opacity - floor, 0.0f) * rise;
  return Smaller(ScreenLarger(opacity >= knee ? opacity : rising, 0.0f), 1.0f);
}

// A level of the core's, the highest byte that a matte stretched from f to 1 counts as at
// most `level`: where the stretched matte reaches level + 1/2, this one reaches the byte
// returned + 1/2. Where f is 0 both are the same matte, and it is the level itself.
std::int32_t Moved(std::int32_t level, double floor, double knee) {
  const double opacity = floor + (level + 0.5) / 255.0 * (1.0 - floor);
  const double floored =
      opacity >= knee ? opacity : std::max(opacity - floor, 0.0) * knee / (knee - floor);
  return static_cast<std::int32_t>(std::floor(floored * 255.0 - 0.5 + 1e-6));
}

// The row, with the subject's warmth known (kWarm) or taken as 0.
template <bool kWarm>
[[gnu::always_inline]] inline void MatteRow(const std::uint8_t* const c[3], const float* const p[3],
                                            const std::uint8_t* warmth,
                                            const ScreenMatteSettings& settings,
                                            std::uint8_t* alpha, std::size_t n) {
  const std::uint8_t* __restrict is = c[settings.channels.screen];
  const std::uint8_t* __restrict i1 = c[settings.channels.first];
  const std::uint8_t* __restrict i2 = c[settings.channels.second];
  const float* __restrict ps = p[settings.channels.screen];
  const float* __restrict p1 = p[settings.channels.first];
  const float* __restrict p2 = p[settings.channels.second];
  const std::uint8_t* __restrict warm = warmth;
  std::uint8_t* __restrict out = alpha;
  const float scale = settings.scale, allowance = settings.allowance;
  const float floor = settings.floor, knee = settings.knee, rise = settings.rise;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const float vs = is[x], v1 = i1[x], v2 = i2[x];
    const float excess = vs - ScreenLarger(v1, v2);
    const float plateExcess = ScreenLarger(ps[x] - ScreenLarger(p1[x], p2[x]), 1.0f);
    float difference;
    if constexpr (kWarm) {
      const float w = warm[x];
      difference = 1.0f - (excess + w) * scale / (plateExcess + w);
    } else {
      difference = 1.0f - excess * scale / plateExcess;
    }
    // The least opacity inside the cube, channel by channel.
    const float belowScreen =
        ScreenLarger(ps[x] - vs - allowance, 0.0f) / ScreenLarger(ps[x] + 0.5f, kLeastRoom);
    const float up1 =
        ScreenLarger(v1 - p1[x] - allowance, 0.0f) / ScreenLarger(255.5f - p1[x], kLeastRoom);
    const float down1 =
        ScreenLarger(p1[x] - v1 - allowance, 0.0f) / ScreenLarger(p1[x] + 0.5f, kLeastRoom);
    const float up2 =
        ScreenLarger(v2 - p2[x] - allowance, 0.0f) / ScreenLarger(255.5f - p2[x], kLeastRoom);
    const float down2 =
        ScreenLarger(p2[x] - v2 - allowance, 0.0f) / ScreenLarger(p2[x] + 0.5f, kLeastRoom);
    const float inside =
        ScreenLarger(ScreenLarger(belowScreen, ScreenLarger(up1, down1)), ScreenLarger(up2, down2));
    const float opacity = Floored(ScreenLarger(difference, inside), floor, knee, rise);
    out[x] = static_cast<std::uint8_t>(static_cast<std::int32_t>(opacity * 255.0f + 0.5f));
  }
}

}  // namespace

ScreenMatteSettings ScreenMatteSettingsOf(const ScreenPlate& plate, std::int32_t tolerance) {
  ScreenMatteSettings s;
  s.channels = plate.channels();
  s.scale = static_cast<float>(tolerance) / 128.0f;
  s.allowance = 2.5f * plate.noise() + 1.0f;
  s.floor = Smaller(0.5f, 3.0f * plate.noise() / static_cast<float>(plate.excess()));
  s.hueAllowance = plate.noise() + 1.0f;
  // The noise is the excess's, a difference of two channels: a channel's is about 1 / sqrt 2 of it.
  s.hueChannelAllowance = 0.7071f * plate.noise() + 1.0f;
  s.knee = ScreenLarger(2.0f * s.floor, kKnee);
  s.rise = s.knee / (s.knee - s.floor);
  const double floor = s.floor;
  s.core.clear = static_cast<std::uint8_t>(Moved(kCoreClear, floor, s.knee));
  s.core.from = static_cast<std::uint8_t>(Moved(kCoreFrom, floor, s.knee));
  s.liftNearHue = static_cast<std::uint8_t>(Moved(kLiftNearHue, floor, s.knee));
  return s;
}

// Both forms are also built for AVX2, which the processor's loader picks where it has it; the
// bytes are the same.
[[gnu::target_clones("avx2", "default")]] void ScreenMatteRow(const std::uint8_t* const c[3],
                                                              const float* const p[3],
                                                              const ScreenMatteSettings& settings,
                                                              std::uint8_t* alpha, std::size_t n) {
  MatteRow<false>(c, p, nullptr, settings, alpha, n);
}

[[gnu::target_clones("avx2", "default")]] void ScreenMatteRow(const std::uint8_t* const c[3],
                                                              const float* const p[3],
                                                              const std::uint8_t* warmth,
                                                              const ScreenMatteSettings& settings,
                                                              std::uint8_t* alpha, std::size_t n) {
  MatteRow<true>(c, p, warmth, settings, alpha, n);
}

[[gnu::target_clones("avx2", "default")]] void ScreenHueOnlyRow(const std::uint8_t* const c[3],
                                                                const float* const p[3],
                                                                const ScreenMatteSettings& settings,
                                                                std::uint8_t* hueOnly,
                                                                std::size_t n) {
  const std::uint8_t* __restrict is = c[settings.channels.screen];
  const std::uint8_t* __restrict i1 = c[settings.channels.first];
  const std::uint8_t* __restrict i2 = c[settings.channels.second];
  const float* __restrict ps = p[settings.channels.screen];
  const float* __restrict p1 = p[settings.channels.first];
  const float* __restrict p2 = p[settings.channels.second];
  std::uint8_t* __restrict out = hueOnly;
  const float allowance = settings.hueAllowance, channelAllowance = settings.hueChannelAllowance;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    out[x] = OnlyOfScreenHue(is[x], i1[x], i2[x], ps[x], p1[x], p2[x], allowance, channelAllowance)
                 ? 1
                 : 0;
  }
}

[[gnu::target_clones("avx2", "default")]] void ScreenDimmedRow(const std::uint8_t* const c[3],
                                                               const float* const p[3],
                                                               const ScreenMatteSettings& settings,
                                                               std::uint8_t* dimmed,
                                                               std::size_t n) {
  const std::uint8_t* __restrict is = c[settings.channels.screen];
  const std::uint8_t* __restrict i1 = c[settings.channels.first];
  const std::uint8_t* __restrict i2 = c[settings.channels.second];
  const float* __restrict ps = p[settings.channels.screen];
  const float* __restrict p1 = p[settings.channels.first];
  const float* __restrict p2 = p[settings.channels.second];
  std::uint8_t* __restrict out = dimmed;
  const float allowance = settings.allowance;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const float vs = is[x], v1 = i1[x], v2 = i2[x];
    const float q1 = ScreenLarger(ps[x] - p1[x], 1.0f), q2 = ScreenLarger(ps[x] - p2[x], 1.0f);
    const float turn = (vs - v1) * q2 - (vs - v2) * q1;
    out[x] = ScreenLarger(turn, -turn) <= allowance * (q1 + q2) ? 255 : 0;
  }
}

void ScreenLiftRow(const std::uint8_t* const c[3], const float* const p[3], const std::uint8_t* hue,
                   const std::uint8_t* hueOnly, const std::uint8_t* nearHue,
                   const ScreenMatteSettings& settings, std::uint8_t* alpha, std::uint8_t* raised,
                   std::size_t n) {
  const std::uint8_t* __restrict only = hueOnly;
  const std::uint8_t* __restrict nearSubject = nearHue;
  const std::uint8_t* __restrict is = c[settings.channels.screen];
  const std::uint8_t* __restrict i1 = c[settings.channels.first];
  const std::uint8_t* __restrict i2 = c[settings.channels.second];
  const float* __restrict ps = p[settings.channels.screen];
  const float* __restrict p1 = p[settings.channels.first];
  const float* __restrict p2 = p[settings.channels.second];
  const std::uint8_t* __restrict own = hue;
  std::uint8_t* __restrict out = alpha;
  std::uint8_t* __restrict up = raised;
  const float floor = settings.floor, knee = settings.knee, rise = settings.rise;
  const std::uint8_t from = settings.core.from, fromNear = settings.liftNearHue;
  const float allowance = settings.allowance;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const float vs = is[x], v1 = i1[x], v2 = i2[x];
    const float excess = vs - ScreenLarger(v1, v2);
    const float plateExcess = ScreenLarger(ps[x] - ScreenLarger(p1[x], p2[x]), 1.0f);
    const float e = own[x];
    // A shadow or smoke dims or greys the screen: both channel differences scale alike.
    const float q1 = ScreenLarger(ps[x] - p1[x], 1.0f), q2 = ScreenLarger(ps[x] - p2[x], 1.0f);
    const float turn = (vs - v1) * q2 - (vs - v2) * q1;
    const bool turned = ScreenLarger(turn, -turn) > allowance * (q1 + q2);
    // Bitwise, so that the loop has no branches and takes a vector of pixels at a time.
    const std::uint8_t least = (nearSubject[x] != 0) & turned ? fromNear : from;
    const bool holds = (e > 0.0f) & (e < plateExcess) & ((out[x] >= least) | (only[x] != 0));
    const float room = holds ? plateExcess - e : 1.0f;
    const float share = holds ? (plateExcess - excess) / room : 0.0f;
    const float opacity = share >= kLiftLeast ? share : 0.0f;
    const auto lifted = static_cast<std::uint8_t>(
        static_cast<std::int32_t>(Floored(opacity, floor, knee, rise) * 255.0f + 0.5f));
    const bool higher = lifted > out[x];
    out[x] = higher ? lifted : out[x];
    up[x] = higher ? 1 : up[x];
  }
}

}  // namespace keyfade
