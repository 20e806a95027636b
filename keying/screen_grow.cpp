#include "keying/screen_grow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace keyfade {
namespace {

// The squared distance of point (x, y) from the segment (ax, ay) - (bx, by).
[[gnu::always_inline]] inline float SegmentDistanceSquared(float x, float y, float ax, float ay,
                                                           float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float length = dx * dx + dy * dy;
  float t = length > 0.0f ? ((x - ax) * dx + (y - ay) * dy) / length : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float ex = x - (ax + t * dx), ey = y - (ay + t * dy);
  return ex * ex + ey * ey;
}

[[gnu::always_inline]] inline float Smaller(float a, float b) { return b < a ? b : a; }

[[gnu::always_inline]] inline float DistanceSquared(float r, float g, float b, float pr, float pg,
                                                    float pb) {
  // In the plane of the grey axis and the plate: u along the grey axis, v across it towards
  // the plate. The triangle is black (0, 0), white (255 sqrt 3, 0) and the plate (pu, pv).
  constexpr float kRoot3 = 1.7320508f;
  const float pu = (pr + pg + pb) / kRoot3;
  const float pm = (pr + pg + pb) / 3.0f;
  const float cr = pr - pm, cg = pg - pm, cb = pb - pm;
  const float pv2 = cr * cr + cg * cg + cb * cb;
  const float iu = (r + g + b) / kRoot3;
  const float im = (r + g + b) / 3.0f;
  const float jr = r - im, jg = g - im, jb = b - im;
  const float across2 = jr * jr + jg * jg + jb * jb;  // the colour's squared distance from grey
  const float pv = std::sqrt(pv2);
  const float iv = pv > 1e-3f ? (jr * cr + jg * cg + jb * cb) / pv : 0.0f;
  const float rest = across2 - iv * iv;
  const float off = rest > 0.0f ? rest : 0.0f;  // out of the plane
  const float white = 255.0f * kRoot3;
  // Inside the triangle: on the plate's side of the grey axis, under both slanted edges.
  const bool inside = (iv >= 0.0f) & ((pu * iv - pv * iu) <= 0.0f) &
                      (((white - pu) * iv - pv * (white - iu)) <= 0.0f);
  const float edge = Smaller(Smaller(SegmentDistanceSquared(iu, iv, 0.0f, 0.0f, white, 0.0f),
                                     SegmentDistanceSquared(iu, iv, 0.0f, 0.0f, pu, pv)),
                             SegmentDistanceSquared(iu, iv, white, 0.0f, pu, pv));
  return off + (inside ? 0.0f : edge);
}

}  // namespace

float GreyBlendDistanceSquared(float r, float g, float b, float pr, float pg, float pb) {
  return DistanceSquared(r, g, b, pr, pg, pb);
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void GrowCandidateRow(const std::uint8_t* const c[3],
                                                                const float* const p[3],
                                                                const std::uint8_t* excess,
                                                                std::uint8_t* candidate,
                                                                std::size_t n) {
  const float bound = kGrowOff * kGrowOff;
  const std::uint8_t* __restrict r = c[0];
  const std::uint8_t* __restrict g = c[1];
  const std::uint8_t* __restrict b = c[2];
  const float* __restrict pr = p[0];
  const float* __restrict pg = p[1];
  const float* __restrict pb = p[2];
  std::uint8_t* __restrict out = candidate;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    const bool off = DistanceSquared(r[x], g[x], b[x], pr[x], pg[x], pb[x]) > bound;
    out[x] = (excess[x] > kGrowExcess) & off ? 1 : 0;
  }
}

bool GrowGateRow(const std::uint8_t* alpha, std::uint8_t clearest, std::uint8_t* candidate,
                 std::uint8_t* clearAlong, std::size_t n) {
  std::uint8_t any = 0;
  for (std::size_t x = 0; x < n; ++x) {
    candidate[x] = candidate[x] != 0 && alpha[x] >= kGrowFrom ? 1 : 0;
    any |= candidate[x];
  }
  // A window of 2 kGrowReach + 1 pixels slid along the row, counting the clear ones.
  const auto reach = static_cast<std::size_t>(kGrowReach);
  std::size_t count = 0;
  for (std::size_t x = 0; x < std::min(reach, n); ++x) count += alpha[x] <= clearest ? 1 : 0;
  for (std::size_t x = 0; x < n; ++x) {
    if (x + reach < n) count += alpha[x + reach] <= clearest ? 1 : 0;
    if (x > reach) count -= alpha[x - reach - 1] <= clearest ? 1 : 0;
    clearAlong[x] = count > 0 ? 1 : 0;
  }
  return any != 0;
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] bool GrowCoreRow(const std::uint8_t* candidate,
                                                           const std::uint8_t* const* clearAlong,
                                                           std::size_t count, std::uint8_t* grown,
                                                           std::size_t n) {
  std::copy(candidate, candidate + n, grown);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* row = clearAlong[k];
    for (std::size_t x = 0; x < n; ++x) grown[x] = row[x] != 0 ? 0 : grown[x];
  }
  std::uint8_t any = 0;
  for (std::size_t x = 0; x < n; ++x) any |= grown[x];
  return any != 0;
}

// Also built for AVX2, which the processor's loader picks where it has it; the same bytes.
[[gnu::target_clones("avx2", "default")]] void GrowStepRow(const std::uint8_t* candidate,
                                                           const std::uint8_t* const from[3],
                                                           std::uint8_t* column, std::uint8_t* to,
                                                           std::size_t n) {
  if (n == 0) return;
  std::uint8_t any = 0;
#pragma omp simd reduction(| : any)
  for (std::size_t x = 0; x < n; ++x) any |= candidate[x];
  // Most rows hold no candidate, and nothing can grow into them.
  if (any == 0) {
    std::memset(to, 0, n);
    return;
  }
  // The rows above and below, or the row itself where there is none: the same 3 x 3 then.
  const std::uint8_t* __restrict mid = from[1];
  const std::uint8_t* __restrict above = from[0] != nullptr ? from[0] : mid;
  const std::uint8_t* __restrict below = from[2] != nullptr ? from[2] : mid;
  const std::uint8_t* __restrict in = candidate;
  std::uint8_t* __restrict up = column;
  std::uint8_t* __restrict out = to;
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) up[x] = above[x] | mid[x] | below[x];
  if (n == 1) {
    out[0] = in[0] & up[0];
    return;
  }
  out[0] = in[0] & (up[0] | up[1]);
#pragma omp simd
  for (std::size_t x = 1; x < n - 1; ++x) out[x] = in[x] & (up[x - 1] | up[x] | up[x + 1]);
  out[n - 1] = in[n - 1] & (up[n - 2] | up[n - 1]);
}

}  // namespace keyfade
