#pragma once
// The keying engine over blocks of interleaved RGBA pixels, as GIMP hands them out, and the
// margin a block needs so that keying it alone gives the bytes of keying the whole layer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keying/image_keyer.h"
#include "keying/key_request.h"

namespace keyfade::gimp {

// A run of rows (or columns) of a layer: `count` of them from `first`.
struct Span {
  std::int32_t first = 0;
  std::int32_t count = 0;
  bool operator==(const Span&) const = default;
};

// `core` widened by `halo` on both sides, within the layer's `total` rows (or columns).
Span WithHalo(const Span& core, std::int32_t halo, std::int32_t total);

// Rows of an area whose keyed pixels are kept, and the rows read for them.
struct Strip {
  Span core;
  Span read;
};

// `rows` of a layer of `total` rows cut into strips that start on multiples of `stripRows`
// (tile rows, so that each tile is written once), each read with `halo` rows around it.
// With the tolerance chosen from the image (`whole`), all rows are one strip, so that the
// choice is made on all of them.
std::vector<Strip> PlanStrips(const Span& rows, std::int32_t halo, std::int32_t total,
                              std::int32_t stripRows, bool whole);

class RgbaKeyer {
 public:
  // Rewrites the alpha bytes of `rgba` (columns x rows pixels of 4 bytes, rows `stride`
  // bytes apart) with the keyed alpha combined with the alpha they hold. Colors change only
  // where the request unblends. The request has no problem; throws std::bad_alloc when the
  // engine's scratch memory cannot be had, std::system_error when a thread cannot be started.
  // threads 0: every core, on the engine's threads that sleep between blocks (GIMP starts the
  // plug-in, which cannot ask the engine's own threads to sleep before they start).
  void Key(const KeyRequest& request, std::uint8_t* rgba, std::int32_t columns, std::int32_t rows,
           std::ptrdiff_t stride, int threads = 0);

 private:
  ImageKeyer keyer_{KeyThreads::kSleeping};  // keeps its threads and scratch from block to block
};

}  // namespace keyfade::gimp
