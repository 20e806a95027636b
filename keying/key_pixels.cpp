#include "keying/key_pixels.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "keying/auto_tolerance.h"
#include "keying/avx2_kernel.h"
#include "keying/key_pass.h"
#include "keying/refine_matte.h"
#include "keying/screen_key.h"
#include "keying/work_pieces.h"

namespace keyfade {
namespace {

// The caller's own bytes, seen as a plane's.
class OutsideBytes final : public PlaneStorage {
 public:
  explicit OutsideBytes(std::uint8_t* bytes) : bytes_(bytes) {}
  std::uint8_t* bytes() override { return bytes_; }

 private:
  std::uint8_t* bytes_;
};

}  // namespace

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
  if (!IsOwnAlpha(image, target) && (target.alpha == nullptr || target.stride < image.width)) {
    return "the alpha plane must hold a row of " + std::to_string(image.width) + " bytes";
  }
  return {};
}

struct PixelKeyer::State {
  bool avx2 = Avx2Available();
  // One per thread of the widest run so far; kept for the next image.
  std::vector<KeyPassRoom> rooms;
  MatteScratch matte;
  ScreenScratch screen;
};

PixelKeyer::PixelKeyer() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, because unique_ptr needs the whole type to delete it.
PixelKeyer::~PixelKeyer() = default;

// Can switch the vector code off, but never on where Avx2Available() says no.
void PixelKeyer::SetVectorised(bool on) { state_->avx2 = on && Avx2Available(); }

bool PixelKeyer::vectorised() const { return state_->avx2; }

std::int32_t PixelKeyer::Key(const KeyRequest& request, const PixelImage& image, int threads) {
  if (image.layout.alpha < 0) {
    throw std::invalid_argument("PixelKeyer::Key: the pixels have no alpha byte");
  }
  return KeyInto(request, image, OwnAlphaOf(image), threads);
}

// The pass at the tolerance in effect, then the steps that look at neighbours on a matte of
// the image's size, written out into the target.
std::int32_t PixelKeyer::KeyInto(const KeyRequest& request, const PixelImage& image,
                                 const AlphaTarget& target, int threads) {
  if (const std::string problem = RequestProblem(request); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (const std::string problem = ImageProblem(image, target); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (image.width <= 0 || image.height <= 0) return request.tolerance;
  if (request.screen) {
    KeyScreen(request, image, target, state_->screen, state_->matte, threads, state_->avx2);
    return request.tolerance;
  }
  State& s = *state_;
  const std::int32_t tolerance = ToleranceInEffect(request, image, threads);
  if (!RefinesMatte(request)) {
    KeyPass(request, tolerance, image, target, threads, s.avx2, s.rooms);
    return tolerance;
  }

  MatteScratch& scratch = s.matte;
  const auto columns = static_cast<std::uint32_t>(image.width);
  const auto rows = static_cast<std::uint32_t>(image.height);
  const PixelLayout& l = image.layout;
  const bool inImage = IsOwnAlpha(image, target);
  if (!inImage && target.stride == image.width) {
    // A plane of the image's width is a matte as it stands: the steps run in it, and nothing
    // is copied unless the last of them left its result in the spare plane.
    ChannelPlane matte(columns, rows, std::make_unique<OutsideBytes>(target.alpha));
    KeyPass(request, tolerance, image, target, threads, s.avx2, s.rooms);
    try {
      RefineMatte(request, tolerance, image, matte, scratch, threads);
    } catch (...) {
      // The spare must never be left over the caller's bytes for the next call.
      if (scratch.spare.data() == target.alpha) scratch.spare = ChannelPlane();
      throw;
    }
    if (matte.data() != target.alpha) {
      std::swap(matte, scratch.spare);
      std::memcpy(target.alpha, scratch.spare.data(), scratch.spare.size());
    }
    return tolerance;
  }
  ChannelPlane& matte = MatteScratch::Sized(scratch.matte, columns, rows);
  KeyPass(request, tolerance, image, AlphaTarget{matte.data(), image.width}, threads, s.avx2,
          s.rooms);
  RefineMatte(request, tolerance, image, matte, scratch, threads);
  const std::ptrdiff_t step = inImage ? l.bytesPerPixel : 1;
  // The write-out is a whole pass over the image, so it is shared among the threads too, in
  // small runs of rows so that a thread the system holds back delays little of it.
#pragma omp parallel for num_threads(ThreadCount(threads, rows)) schedule(dynamic, 8)
  for (std::uint32_t y = 0; y < rows; ++y) {
    std::uint8_t* out = target.alpha + static_cast<std::ptrdiff_t>(y) * target.stride;
    const std::uint8_t* from = matte.data() + static_cast<std::size_t>(y) * columns;
    if (step == 1) {
      std::memcpy(out, from, columns);
    } else {
      for (std::uint32_t x = 0; x < columns; ++x) out[x * step] = from[x];
    }
  }
  return tolerance;
}

// Makes a keyer for this one call, so its buffers are allocated afresh each time; for a series of
// images, keeping one PixelKeyer reuses them.
void KeyPixels(const KeyRequest& request, const PixelImage& image, int threads) {
  PixelKeyer().Key(request, image, threads);
}

void KeyPixelsInto(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
                   int threads) {
  PixelKeyer().KeyInto(request, image, target, threads);
}

}  // namespace keyfade
