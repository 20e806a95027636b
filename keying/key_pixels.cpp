#include "keying/key_pixels.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "keying/alpha_pass.h"
#include "keying/refine_matte.h"
#include "keying/tolerance_histogram.h"

namespace keyfade {

struct PixelKeyer::State {
  MatteScratch scratch;
};

PixelKeyer::PixelKeyer() : state_(std::make_unique<State>()) {}
PixelKeyer::~PixelKeyer() = default;

void PixelKeyer::Key(const KeyRequest& request, const PixelImage& image, int threads) {
  if (image.layout.alpha < 0) {
    throw std::invalid_argument("PixelKeyer::Key: the pixels have no alpha byte");
  }
  KeyInto(request, image,
          AlphaTarget{image.pixels == nullptr ? nullptr : image.pixels + image.layout.alpha,
                      image.stride},
          threads);
}

// A first, plain form: the colours split into planes, each key through the planar pass, the
// highest alpha, then invert and combine.
void PixelKeyer::KeyInto(const KeyRequest& request, const PixelImage& image,
                         const AlphaTarget& target, int threads) {
  if (const std::string problem = RequestProblem(request); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (image.width <= 0 || image.height <= 0) return;
  const auto columns = static_cast<std::uint32_t>(image.width);
  const auto rows = static_cast<std::uint32_t>(image.height);
  const PixelLayout& l = image.layout;
  // AlphaTarget's step between pixels: into the image's alpha byte, or a plane of bytes.
  const bool inImage = image.layout.alpha >= 0 && target.alpha == image.pixels + l.alpha &&
                       target.stride == image.stride;
  const std::ptrdiff_t step = inImage ? l.bytesPerPixel : 1;
  ChannelPlane red(columns, rows), green(columns, rows), blue(columns, rows), keyed(columns, rows),
      other(columns, rows);
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* p = image.pixels + static_cast<std::ptrdiff_t>(y) * image.stride;
    for (std::uint32_t x = 0; x < columns; ++x, p += l.bytesPerPixel) {
      red.at(x, y) = p[l.red];
      green.at(x, y) = p[l.green];
      blue.at(x, y) = p[l.blue];
    }
  }
  const std::int32_t tolerance = ToleranceInEffect(request, image, threads);
  AlphaPass pass(red, green, blue, image.width - 1, image.height - 1);
  pass.Run(PassSettingsFor(request, tolerance, 0), keyed, threads);
  for (std::int32_t k = 1; k < request.keyCount; ++k) {
    pass.Run(PassSettingsFor(request, tolerance, k), other, threads);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      keyed.data()[i] = std::max(keyed.data()[i], other.data()[i]);
    }
  }
  // The steps that look at neighbours need the whole combined matte first.
  const bool refines = RefinesMatte(request);
  ChannelPlane* matte =
      refines ? &MatteScratch::Sized(state_->scratch.matte, columns, rows) : nullptr;
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* p = image.pixels + static_cast<std::ptrdiff_t>(y) * image.stride;
    std::uint8_t* out = target.alpha + static_cast<std::ptrdiff_t>(y) * target.stride;
    for (std::uint32_t x = 0; x < columns; ++x, p += l.bytesPerPixel) {
      const std::uint8_t own = l.alpha >= 0 ? p[l.alpha] : 255;
      const std::uint8_t combined =
          CombinedAlpha(keyed.at(x, y), own, request.invert, request.combine);
      if (refines) {
        matte->at(x, y) = combined;
      } else {
        out[x * step] = combined;
      }
    }
  }
  if (refines) {
    RefineMatte(request, tolerance, image, *matte, state_->scratch.spare, threads);
    for (std::uint32_t y = 0; y < rows; ++y) {
      std::uint8_t* out = target.alpha + static_cast<std::ptrdiff_t>(y) * target.stride;
      for (std::uint32_t x = 0; x < columns; ++x) out[x * step] = matte->at(x, y);
    }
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
