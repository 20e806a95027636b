#include "keying/refine_matte.h"

#include <cstring>
#include <memory>
#include <utility>

#include "keying/box_feather.h"
#include "keying/disc_min_max.h"
#include "keying/matte_levels.h"
#include "keying/request_keys.h"
#include "keying/tolerance_histogram.h"
#include "keying/unblend.h"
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
  plain.levelsBlack = kLevelsBlackSetting.byDefault;
  plain.levelsWhite = kLevelsWhiteSetting.byDefault;
  plain.grow = plain.choke = plain.feather = 0;
  if (!RefinesMatte(request)) return keyer.KeyInto(plain, image, target, threads);

  const auto columns = static_cast<std::uint32_t>(image.width);
  const auto rows = static_cast<std::uint32_t>(image.height);
  const PixelLayout& l = image.layout;
  const bool inImage =
      l.alpha >= 0 && target.alpha == image.pixels + l.alpha && target.stride == image.stride;
  if (!inImage && target.stride == image.width) {
    // A plane of the image's width is a matte as it stands: the steps run in it, and nothing
    // is copied unless the last of them left its result in the spare plane.
    ChannelPlane matte(columns, rows, std::make_unique<OutsideBytes>(target.alpha));
    keyer.KeyInto(plain, image, target, threads);
    try {
      RefineMatte(request, plain.tolerance, image, matte, scratch, threads);
    } catch (...) {
      // The spare must never be left over the caller's bytes for the next call.
      if (scratch.spare.data() == target.alpha) scratch.spare = ChannelPlane();
      throw;
    }
    if (matte.data() != target.alpha) {
      std::swap(matte, scratch.spare);
      std::memcpy(target.alpha, scratch.spare.data(), scratch.spare.size());
    }
    return;
  }
  ChannelPlane& matte = MatteScratch::Sized(scratch.matte, columns, rows);
  keyer.KeyInto(plain, image, AlphaTarget{matte.data(), image.width}, threads);
  RefineMatte(request, plain.tolerance, image, matte, scratch, threads);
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
}

void RefineMatte(const KeyRequest& request, std::int32_t tolerance, const PixelImage& image,
                 ChannelPlane& matte, MatteScratch& scratch, int threads) {
  ChannelPlane& spare = MatteScratch::Sized(scratch.spare, matte.columns(), matte.rows());
  if (request.unblend > 0) {
    Unblend(image, matte, spare, request.unblend, RequestKeysOf(request, tolerance),
            scratch.unblend, threads);
  }
  if (request.levelsBlack != 0 || request.levelsWhite != 255) {
    ApplyLevels(matte, request.levelsBlack, request.levelsWhite, threads);
  }
  if (request.grow > 0) {
    DiscMaxReusing(matte, spare, request.grow, scratch.disc, threads);
    std::swap(matte, spare);
  }
  if (request.choke > 0) {
    DiscMinReusing(matte, spare, request.choke, scratch.disc, threads);
    std::swap(matte, spare);
  }
  Feather(matte, request.feather, scratch.feather, threads);
}

}  // namespace keyfade
