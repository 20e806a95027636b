#include "gimp/layer_hint.h"

#include <algorithm>
#include <new>

#include "gimp/rgba_keyer.h"

namespace keyfade::gimp {
namespace {

// What the counts depend on: the keys, the way distance is measured and the curve (the
// histogram reads the keyed alpha before tolerance, invert and combine).
bool SameCounts(const KeyRequest& a, const KeyRequest& b) {
  const auto same = [](const KeyColor& x, const KeyColor& y) {
    return x.red == y.red && x.green == y.green && x.blue == y.blue;
  };
  return a.keyCount == b.keyCount &&
         std::equal(a.keys.begin(), a.keys.begin() + a.keyCount, b.keys.begin(), same) &&
         a.type == b.type && a.curve == b.curve;
}

}  // namespace

Area CountedArea(gint32 drawable, std::int32_t halo) {
  Area selected;
  if (!gimp_drawable_mask_intersect(drawable, &selected.x, &selected.y, &selected.width,
                                    &selected.height)) {
    return {};
  }
  const Span columns =
      WithHalo(Span{selected.x, selected.width}, halo, gimp_drawable_width(drawable));
  const Span rows =
      WithHalo(Span{selected.y, selected.height}, halo, gimp_drawable_height(drawable));
  return Area{columns.first, rows.first, columns.count, rows.count};
}

const std::optional<ToleranceChoice>& LayerHint::For(gint32 drawable, const KeyRequest& request,
                                                     int threads) {
  const Area area = CountedArea(drawable, HaloOf(request));
  if (known_ && area == area_ && SameCounts(request, counted_)) return hint_;
  known_ = false;
  hint_.reset();
  try {
    if (!(area == area_) || pixels_.empty()) {
      pixels_.clear();
      pixels_.shrink_to_fit();
      area_ = area;
      if (area.width > 0 && area.height > 0) pixels_ = ReadRgba(drawable, area);
    }
    if (area_.width > 0 && area_.height > 0) {
      hint_ = keyer_.Choose(request,
                            PixelImage{pixels_.data(), area_.width, area_.height,
                                       std::ptrdiff_t{4} * area_.width, kRgbaLayout},
                            threads);
    }
  } catch (const std::exception&) {  // short of memory, or of a thread to count on
    pixels_.clear();
    pixels_.shrink_to_fit();
    area_ = {};
    hint_.reset();
    return hint_;
  }
  counted_ = request;
  known_ = true;
  return hint_;
}

}  // namespace keyfade::gimp
