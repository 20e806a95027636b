#pragma once
// The tolerance hint of the dialog (Auto's choice and the strip above the tolerance slider)
// over the pixels that a script's tolerance 0 counts, so that both choose alike: the layer,
// or the bounds of its selected part, with the rows and columns around them that the
// request's neighbour steps read, as OK keys them. The counting runs beside the dialog, so
// that the preview goes on following the settings while a large layer is counted.

#include <libgimp/gimp.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "gimp/background_worker.h"
#include "gimp/drawable_pixels.h"
#include "keying/auto_tolerance.h"
#include "keying/image_keyer.h"
#include "keying/key_request.h"

namespace keyfade::gimp {

// The area of `drawable` that OK keys in one piece when it chooses the tolerance: the bounds
// of its selected part widened by `halo` within the layer. Empty when nothing is selected.
Area CountedArea(gint32 drawable, std::int32_t halo);

class LayerHint {
 public:
  LayerHint() = default;
  // Waits for a count under way; `counted` does not run after it.
  ~LayerHint();
  LayerHint(const LayerHint&) = delete;
  LayerHint& operator=(const LayerHint&) = delete;

  // On the main loop, for `request` (without a problem) on `drawable`: the hint when it has
  // been counted for the request's keys, key type, curve and area (none when the pixels do
  // not fit in memory, or there are none); otherwise nullptr, and a count starts, unless one
  // is under way. Either way `counted` runs on the main loop when the count ends, to ask
  // again. The pixels are read here, once for an area; the count runs on a thread of its
  // own over every core.
  const std::optional<ToleranceChoice>* For(gint32 drawable, const KeyRequest& request,
                                            std::function<void()> counted);

  // Waits for a count under way and drops its result, before the dialog's widgets go.
  void Stop();

  // How long the last count took, once it has ended (for KEYFADE_GIMP_TIMING).
  std::chrono::duration<double, std::milli> lastCount() const { return lastCount_; }

 private:
  static gboolean Deliver(gpointer self);
  void Count();

  std::function<void()> counted_;
  Area area_;
  std::vector<std::uint8_t> pixels_;
  bool known_ = false;   // hint_ holds the counts of request_
  bool busy_ = false;    // a count of counting_ is under way
  KeyRequest request_;   // what hint_ was counted for
  KeyRequest counting_;  // what the count under way counts
  std::optional<ToleranceChoice> hint_;
  std::optional<ToleranceChoice> result_;  // the count's, written by its thread
  std::chrono::duration<double, std::milli> lastCount_{};
  guint delivery_ = 0;  // the idle source that hands a count's end to the main loop
  std::optional<BackgroundWorker> worker_;  // started with the first count
  // Counts on the worker's thread and threads that sleep between counts, as the preview keys.
  ImageKeyer keyer_{KeyThreads::kSleeping};
};

}  // namespace keyfade::gimp
