#include "keying/refine_matte.h"

#include <utility>

#include "keying/box_feather.h"
#include "keying/disc_min_max.h"
#include "keying/matte_levels.h"
#include "keying/request_keys.h"
#include "keying/tolerance_histogram.h"
#include "keying/unblend.h"

namespace keyfade {

ChannelPlane& MatteScratch::Sized(ChannelPlane& plane, std::uint32_t columns, std::uint32_t rows) {
  if (plane.columns() != columns || plane.rows() != rows || plane.data() == nullptr) {
    plane = ChannelPlane(columns, rows);
  }
  return plane;
}

void KeyThenRefine(PixelKeyer& keyer, MatteScratch& scratch, const KeyRequest& request,
                   const PixelImage& image, const AlphaTarget& target, int threads) {
  KeyRequest plain = request;
  plain.tolerance = ToleranceInEffect(request, image, threads);
  plain.autoTolerance = false;
  plain.unblend = 0;
  plain.levelsBlack = kLevelsBlackSetting.fallback;
  plain.levelsWhite = kLevelsWhiteSetting.fallback;
  plain.grow = plain.choke = plain.feather = 0;
  if (!RefinesMatte(request)) return keyer.KeyInto(plain, image, target, threads);

  const auto columns = static_cast<std::uint32_t>(image.width);
  const auto rows = static_cast<std::uint32_t>(image.height);
  ChannelPlane& matte = MatteScratch::Sized(scratch.matte, columns, rows);
  keyer.KeyInto(plain, image, AlphaTarget{matte.data(), image.width}, threads);
  RefineMatte(request, plain.tolerance, image, matte, scratch.spare, threads);
  const PixelLayout& l = image.layout;
  const bool inImage =
      l.alpha >= 0 && target.alpha == image.pixels + l.alpha && target.stride == image.stride;
  const std::ptrdiff_t step = inImage ? l.bytesPerPixel : 1;
  for (std::uint32_t y = 0; y < rows; ++y) {
    std::uint8_t* out = target.alpha + static_cast<std::ptrdiff_t>(y) * target.stride;
    const std::uint8_t* from = matte.data() + static_cast<std::size_t>(y) * columns;
    for (std::uint32_t x = 0; x < columns; ++x) out[x * step] = from[x];
  }
}

void RefineMatte(const KeyRequest& request, std::int32_t tolerance, const PixelImage& image,
                 ChannelPlane& matte, ChannelPlane& spare, int threads) {
  MatteScratch::Sized(spare, matte.columns(), matte.rows());
  if (request.unblend > 0) {
    Unblend(image, matte, spare, request.unblend, KeysOf(request, tolerance), threads);
  }
  if (request.levelsBlack != 0 || request.levelsWhite != 255) {
    ApplyLevels(matte, request.levelsBlack, request.levelsWhite, threads);
  }
  if (request.grow > 0) {
    DiscMax(matte, spare, request.grow, threads);
    std::swap(matte, spare);
  }
  if (request.choke > 0) {
    DiscMin(matte, spare, request.choke, threads);
    std::swap(matte, spare);
  }
  Feather(matte, request.feather, threads);
}

}  // namespace keyfade
