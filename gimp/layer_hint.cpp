#include "gimp/layer_hint.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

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

LayerHint::~LayerHint() { Stop(); }

void LayerHint::Stop() {
  if (busy_ && worker_) worker_->Wait();
  busy_ = false;
  if (delivery_ != 0) g_source_remove(delivery_);
  delivery_ = 0;
}

const std::optional<ToleranceChoice>* LayerHint::For(gint32 drawable, const KeyRequest& request,
                                                     std::function<void()> counted) {
  counted_ = std::move(counted);
  if (busy_) return nullptr;  // asked again when the count ends
  const Area area = CountedArea(drawable, HaloOf(request));
  if (known_ && area == area_ && SameCounts(request, request_)) return &hint_;
  try {
    if (!(area == area_) || pixels_.empty()) {
      pixels_.clear();
      pixels_.shrink_to_fit();
      area_ = area;
      if (area.width > 0 && area.height > 0) pixels_ = ReadRgba(drawable, area);
    }
  } catch (const std::bad_alloc&) {
    pixels_.clear();
    pixels_.shrink_to_fit();
    hint_.reset();
    request_ = request;
    known_ = true;
    return &hint_;
  }
  counting_ = request;
  busy_ = true;
  try {
    if (!worker_) worker_.emplace();
    worker_->Start([this] {
      Count();
      delivery_ = g_idle_add(Deliver, this);
    });
  } catch (const std::system_error&) {
    Count();  // no thread to count on: on this one
    busy_ = false;
    hint_ = std::move(result_);
    request_ = counting_;
    known_ = true;
    return &hint_;
  }
  return nullptr;
}

// On the worker's thread; the pixels stay as they are while it runs.
void LayerHint::Count() {
  const auto start = std::chrono::steady_clock::now();
  try {
    result_.reset();
    if (area_.width > 0 && area_.height > 0) {
      result_ = keyer_.Choose(counting_, PixelImage{pixels_.data(), area_.width, area_.height,
                                                    std::ptrdiff_t{4} * area_.width, kRgbaLayout});
    }
  } catch (const std::exception&) {  // short of memory, or of a thread to count on
    result_.reset();
  }
  lastCount_ = std::chrono::steady_clock::now() - start;
}

gboolean LayerHint::Deliver(gpointer self) {
  LayerHint& hint = *static_cast<LayerHint*>(self);
  hint.worker_->Wait();  // the count's thread has only to return, delivery_ written
  hint.delivery_ = 0;
  hint.busy_ = false;
  hint.hint_ = std::move(hint.result_);
  hint.request_ = hint.counting_;
  hint.known_ = true;
  hint.counted_();
  return G_SOURCE_REMOVE;
}

}  // namespace keyfade::gimp
