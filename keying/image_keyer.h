#pragma once
// The engine's executor: keys a whole image, or a stream of frames, in pieces on threads, with
// exactly the bytes of keying it whole (keying/key_pixels.h). It knows what each piece needs
// (keying/piece_needs.h): pixels that stand alone are keyed band by band where they lie; a
// request whose steps look at neighbours is keyed in tiles, each band with its halo, of which
// only the band is kept; a tolerance chosen from the image is chosen from the histograms of
// all the bands first. It keeps a keyer per thread, so that a stream of frames of one size
// allocates only for its first, and it says which tolerance it keyed with.
//
// Every front end but the filter keys through it: the batch tool (files and --raw), Python
// (and Dask through it), the GStreamer element and the GIMP plug-in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "keying/auto_tolerance.h"
#include "keying/key_request.h"
#include "keying/pixel_image.h"

namespace keyfade {

enum class KeyThreads {
  // The engine's own (OpenMP) threads, on which a whole image is keyed as PixelKeyer keys it.
  // For keyfade's programs, which start them sleeping between runs.
  kEngine,
  // Threads of the executor's own that sleep between images (keying/band_threads.h), for a
  // process that is not ours (a GStreamer player, GIMP) and so cannot ask the engine's threads
  // to sleep: every request runs on them.
  kSleeping,
};

class ImageKeyer {
 public:
  explicit ImageKeyer(KeyThreads threads = KeyThreads::kEngine);
  ~ImageKeyer();
  ImageKeyer(const ImageKeyer&) = delete;
  ImageKeyer& operator=(const ImageKeyer&) = delete;

  // As PixelKeyer::Key and KeyInto, with what they throw (and std::system_error when a thread
  // cannot be started), on `threads` threads (0 or below: one per core, and never more than
  // ThreadCount allows). Gives the tolerance it keyed with. One call at a time.
  std::int32_t Key(const KeyRequest& request, const PixelImage& image, int threads = 0);
  std::int32_t KeyInto(const KeyRequest& request, const PixelImage& image,
                       const AlphaTarget& target, int threads = 0);

  // What auto chooses for `image` under the request's keys (a request without a problem), and
  // the histogram it chooses from (keying/auto_tolerance.h), counted on the keyer's threads.
  ToleranceChoice Choose(const KeyRequest& request, const PixelImage& image, int threads = 0);

  // For an image whose pixels come in band by band (a file read by position, an array of
  // another layout): `fill(top, band)` puts the image's rows top .. top + band.height - 1
  // into `band`, on the thread that then keys them while they are in its cache, and gives
  // false when it could not (the image is then not keyed, and the call gives nothing). `band`
  // is the image's own rows, or with `buffered` a buffer of the thread's, whose keyed rows are
  // then stored into the image past the cache (for an image that is not read again soon).
  // A request whose pixels do not stand alone is keyed once every band is in. With no request,
  // the bands are only filled. The image must have an alpha byte; `fill` must not throw.
  using BandFill = std::function<bool(std::int32_t top, const PixelImage& band)>;
  std::optional<std::int32_t> FillAndKey(const KeyRequest* request, const PixelImage& image,
                                         const BandFill& fill, bool buffered, int threads = 0);

  // As PixelKeyer::SetVectorised, for every keyer it holds.
  void SetVectorised(bool on);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace keyfade
