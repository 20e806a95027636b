#include "keying/alpha_pass.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "keying/avx2_kernel.h"
#include "keying/avx2_pixel_measures.h"
#include "keying/portable_kernel.h"
#include "keying/work_pieces.h"

namespace keyfade {
namespace {

constexpr std::int64_t kChunk = kPieceLength;

bool Covers(const ChannelPlane& plane, std::int64_t width, std::int64_t height) {
  if (width == 0 || height == 0) return true;
  return plane.columns() >= width && plane.rows() >= height && plane.data() != nullptr;
}

bool IsByte(std::int32_t v) { return v >= 0 && v <= 255; }

bool NeedsHue(KeyType type) {
  return type == KeyType::HsvDifference || type == KeyType::HDifference;
}

// A float per pixel inside the bounds, rows of `width`, from the colour bytes alone, made by
// `fill` (r, g, b, out, count) over the pieces of a run.
template <typename Fill>
std::unique_ptr<float[]> PerPixel(const ChannelPlane& r, const ChannelPlane& g,
                                  const ChannelPlane& b, std::int64_t width, std::int64_t height,
                                  int threads, Fill fill) {
  auto measures = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(width * height));
  float* out = measures.get();
  const std::uint8_t *pr = r.data(), *pg = g.data(), *pb = b.data();
  const std::int64_t rowR = r.columns(), rowG = g.columns(), rowB = b.columns();
  const std::int64_t piecesPerRow = (width + kChunk - 1) / kChunk;
#pragma omp parallel for num_threads(threads) schedule(dynamic)
  for (std::int64_t piece = 0; piece < piecesPerRow * height; ++piece) {
    const std::int64_t y = piece / piecesPerRow;
    const std::int64_t x = piece % piecesPerRow * kChunk;
    fill(pr + y * rowR + x, pg + y * rowG + x, pb + y * rowB + x, out + y * width + x,
         static_cast<std::size_t>(std::min(kChunk, width - x)));
  }
  return measures;
}

}  // namespace

struct AlphaPass::State {
  const ChannelPlane& r;
  const ChannelPlane& g;
  const ChannelPlane& b;
  std::int32_t maxX;
  std::int32_t maxY;
  std::int64_t width;   // pixels of a row inside the bounds
  std::int64_t height;  // rows inside the bounds
  bool avx2;
  // The scaled hue, the scaled saturation and the weighted brightness of every pixel inside
  // the bounds, rows of `width`; each made on the first run that needs it.
  std::unique_ptr<float[]> hue;
  std::unique_ptr<float[]> saturation;
  std::unique_ptr<float[]> brightness;
};

AlphaPass::AlphaPass(const ChannelPlane& r, const ChannelPlane& g, const ChannelPlane& b,
                     std::int32_t maxX, std::int32_t maxY)
    : state_(std::make_unique<State>(State{r,
                                           g,
                                           b,
                                           maxX,
                                           maxY,
                                           ExtentOfBound(maxX),
                                           ExtentOfBound(maxY),
                                           Avx2Available(),
                                           {},
                                           {},
                                           {}})) {
  const State& s = *state_;
  if (!Covers(r, s.width, s.height) || !Covers(g, s.width, s.height) ||
      !Covers(b, s.width, s.height)) {
    throw std::invalid_argument("AlphaPass: a colour plane does not cover the bounds");
  }
}

AlphaPass::~AlphaPass() = default;

void AlphaPass::SetVectorised(bool on) { state_->avx2 = on && Avx2Available(); }

bool AlphaPass::vectorised() const { return state_->avx2; }

// The work is a list of row pieces of at most kChunk pixels; each piece is one PixelRun.
void AlphaPass::Run(const PassSettings& settings, ChannelPlane& a, int threads) {
  State& s = *state_;
  if (s.width == 0 || s.height == 0) return;
  if (!Covers(a, s.width, s.height)) {
    throw std::invalid_argument("AlphaPass: the alpha plane does not cover the bounds");
  }
  // Outside the ranges that the slider and the planes give, the kernels' shortcuts do not
  // hold; the plain loop is exact everywhere.
  const KeyColor key = settings.key;
  if (!IsByte(key.red) || !IsByte(key.green) || !IsByte(key.blue) ||
      settings.toleranceFactor < -kLargestExactFactor ||
      settings.toleranceFactor > kLargestExactFactor) {
    BuildAlphaPlane(settings, s.r, s.g, s.b, a, s.maxX, s.maxY);
    return;
  }

  KernelSettings k;
  k.type = settings.type;
  k.key = key;
  k.keyHsv = ScaledHsvOf(key.red, key.green, key.blue);
  k.keyBrightness = BrightnessOf(key.red, key.green, key.blue);
  k.toleranceFactor = settings.toleranceFactor;
  k.curve = settings.curve;

  const std::int64_t piecesPerRow = (s.width + kChunk - 1) / kChunk;
  const std::int64_t pieces = piecesPerRow * s.height;
  const int teams = ThreadCount(threads, pieces);
  const std::uint32_t rowR = s.r.columns(), rowG = s.g.columns(), rowB = s.b.columns(),
                      rowA = a.columns();
  const std::int64_t width = s.width;

  // The vector kernel reads the measures it works out per pixel for every type but RGB difference.
  // Memory for it that cannot be had leaves this run to the portable kernel, which needs none.
  bool avx2 = s.avx2 && Avx2Keys(settings.type);
  const float* measures = nullptr;
  if (const PixelMeasuresFill fill = avx2 ? PixelMeasuresFor(settings.type) : nullptr) {
    std::unique_ptr<float[]>* plane = &s.brightness;
    if (NeedsHue(settings.type)) {
      plane = &s.hue;
    } else if (settings.type == KeyType::SDifference) {
      plane = &s.saturation;
    }
    try {
      if (!*plane) *plane = PerPixel(s.r, s.g, s.b, width, s.height, teams, fill);
      measures = plane->get();
    } catch (const std::bad_alloc&) {
      avx2 = false;
    }
  }

  const std::uint8_t *r = s.r.data(), *g = s.g.data(), *b = s.b.data();
  std::uint8_t* out = a.data();
#pragma omp parallel for num_threads(teams) schedule(dynamic)
  for (std::int64_t piece = 0; piece < pieces; ++piece) {
    const std::int64_t y = piece / piecesPerRow;
    const std::int64_t x = piece % piecesPerRow * kChunk;
    PixelRun run;
    run.r = r + y * rowR + x;
    run.g = g + y * rowG + x;
    run.b = b + y * rowB + x;
    run.measures = measures ? measures + y * width + x : nullptr;
    run.a = out + y * rowA + x;
    run.count = static_cast<std::size_t>(std::min(kChunk, width - x));
    if (avx2) {
      KeyRunAvx2(k, run);
    } else {
      KeyRunPortable(k, run);
    }
  }
}

}  // namespace keyfade
