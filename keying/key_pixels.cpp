#include "keying/key_pixels.h"

#include <omp.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "keying/avx2_kernel.h"
#include "keying/avx2_pixel_measures.h"
#include "keying/pixel_pieces.h"
#include "keying/portable_kernel.h"
#include "keying/refine_matte.h"
#include "keying/request_keys.h"
#include "keying/screen_key.h"
#include "keying/work_pieces.h"

namespace keyfade {
namespace {

constexpr std::size_t kPiece = static_cast<std::size_t>(kPieceLength);

// One thread's room for a piece: its colours as planes, the measures per pixel, the keyed
// alpha and, with several keys, the next key's alpha.
struct Scratch {
  std::unique_ptr<std::uint8_t[]> bytes =
      std::make_unique_for_overwrite<std::uint8_t[]>(5 * kPiece);
  std::unique_ptr<float[]> measures = std::make_unique_for_overwrite<float[]>(kPiece);
  std::uint8_t* r() { return bytes.get(); }
  std::uint8_t* g() { return bytes.get() + kPiece; }
  std::uint8_t* b() { return bytes.get() + 2 * kPiece; }
  std::uint8_t* keyed() { return bytes.get() + 3 * kPiece; }
  std::uint8_t* other() { return bytes.get() + 4 * kPiece; }
};

// Empty when the image and the target describe bytes the keyer may read and write.
std::string ImageProblem(const PixelImage& image, const AlphaTarget& target) {
  const PixelLayout& l = image.layout;
  if (l.bytesPerPixel != 3 && l.bytesPerPixel != 4) {
    return "a pixel must have 3 or 4 bytes, not " + std::to_string(l.bytesPerPixel);
  }
  const std::int32_t channels[] = {l.red, l.green, l.blue, l.alpha};
  for (int i = 0; i < 4; ++i) {
    const bool none = i == 3 && channels[i] < 0;
    if (!none && (channels[i] < 0 || channels[i] >= l.bytesPerPixel)) {
      return "a channel's byte must lie within the pixel's " + std::to_string(l.bytesPerPixel) +
             " bytes, not at " + std::to_string(channels[i]);
    }
    for (int j = 0; j < i; ++j) {
      if (!none && channels[i] == channels[j]) return "two channels cannot share one byte";
    }
  }
  if (image.width <= 0 || image.height <= 0) return {};
  if (image.stride < std::ptrdiff_t{image.width} * l.bytesPerPixel) {
    return "a row of " + std::to_string(image.width) + " pixels needs " +
           std::to_string(std::ptrdiff_t{image.width} * l.bytesPerPixel) +
           " bytes, not a stride of " + std::to_string(image.stride);
  }
  if (image.pixels == nullptr) return "there are no pixels to key";
  const bool inImage =
      l.alpha >= 0 && target.alpha == image.pixels + l.alpha && target.stride == image.stride;
  if (!inImage && (target.alpha == nullptr || target.stride < image.width)) {
    return "the alpha plane must hold a row of " + std::to_string(image.width) + " bytes";
  }
  return {};
}

}  // namespace

struct PixelKeyer::State {
  bool avx2 = Avx2Available();
  // One per thread of the widest run so far; kept for the next image.
  std::vector<Scratch> scratch;
  MatteScratch matte;
  ScreenScratch screen;
};

PixelKeyer::PixelKeyer() : state_(std::make_unique<State>()) {}
PixelKeyer::~PixelKeyer() = default;

void PixelKeyer::SetVectorised(bool on) { state_->avx2 = on && Avx2Available(); }

bool PixelKeyer::vectorised() const { return state_->avx2; }

void PixelKeyer::Key(const KeyRequest& request, const PixelImage& image, int threads) {
  if (image.layout.alpha < 0) {
    throw std::invalid_argument("PixelKeyer::Key: the pixels have no alpha byte");
  }
  KeyInto(request, image,
          AlphaTarget{image.pixels == nullptr ? nullptr : image.pixels + image.layout.alpha,
                      image.stride},
          threads);
}

// Each piece of a row goes through every step while it is in the core's cache: its colours
// split into planes, what the vector kernel keeps per pixel, each key's alpha and the highest
// of them, and then invert and combine on the way into the alpha byte or plane.
void PixelKeyer::KeyInto(const KeyRequest& request, const PixelImage& image,
                         const AlphaTarget& target, int threads) {
  if (const std::string problem = RequestProblem(request); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (const std::string problem = ImageProblem(image, target); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (image.width <= 0 || image.height <= 0) return;
  if (request.screen) {
    return KeyScreen(request, image, target, state_->screen, state_->matte, threads, state_->avx2);
  }
  if (request.autoTolerance || RefinesMatte(request)) {
    return KeyThenRefine(*this, state_->matte, request, image, target, threads);
  }
  State& s = *state_;
  const PixelLayout& l = image.layout;
  const bool inImage =
      l.alpha >= 0 && target.alpha == image.pixels + l.alpha && target.stride == image.stride;

  const RequestKeys keys = RequestKeysOf(request, request.tolerance);
  const bool avx2 = s.avx2 && Avx2Keys(request.type);
  const PixelMeasuresFill fill = avx2 ? PixelMeasuresFor(request.type) : nullptr;

  const std::int64_t width = image.width;
  const std::int64_t piecesPerRow = (width + kPieceLength - 1) / kPieceLength;
  const std::int64_t pieces = piecesPerRow * image.height;
  const int teams = ThreadCount(threads, pieces);
  while (s.scratch.size() < static_cast<std::size_t>(teams)) s.scratch.emplace_back();

  AlphaStore store;
  store.invert = request.invert;
  store.combine = request.combine;
  // One key whose alpha is the result as it stands goes straight into its plane.
  const bool direct =
      !inImage && request.keyCount == 1 && !request.invert && !NeedsOwnAlpha(l, store);

#pragma omp parallel for num_threads(teams) schedule(dynamic)
  for (std::int64_t piece = 0; piece < pieces; ++piece) {
    Scratch& room = s.scratch[static_cast<std::size_t>(omp_get_thread_num())];
    const std::int64_t y = piece / piecesPerRow;
    const std::int64_t x = piece % piecesPerRow * kPieceLength;
    const auto count = static_cast<std::size_t>(std::min(kPieceLength, width - x));
    std::uint8_t* pixels = image.pixels + y * image.stride + x * l.bytesPerPixel;
    std::uint8_t* plane = inImage ? nullptr : target.alpha + y * target.stride + x;

    PixelRun run;
    run.r = room.r();
    run.g = room.g();
    run.b = room.b();
    run.count = count;
    SplitColours(pixels, l, room.r(), room.g(), room.b(), count, s.avx2);
    if (fill != nullptr) {
      fill(run.r, run.g, run.b, room.measures.get(), count);
      run.measures = room.measures.get();
    }
    for (std::int32_t k = 0; k < request.keyCount; ++k) {
      run.a = k == 0 ? (direct ? plane : room.keyed()) : room.other();
      if (avx2) {
        KeyRunAvx2(keys.settings[static_cast<std::size_t>(k)], run);
      } else {
        KeyRunPortable(keys.settings[static_cast<std::size_t>(k)], run);
      }
      if (k > 0) RaiseToHigher(room.keyed(), room.other(), count, s.avx2);
    }
    if (direct) continue;
    AlphaStore into = store;
    into.plane = plane;
    StoreAlpha(room.keyed(), pixels, l, into, count, s.avx2);
  }
}

void KeyPixels(const KeyRequest& request, const PixelImage& image, int threads) {
  PixelKeyer().Key(request, image, threads);
}

void KeyPixelsInto(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
                   int threads) {
  PixelKeyer().KeyInto(request, image, target, threads);
}

}  // namespace keyfade
