#pragma once
// The engine's entry for interleaved pixels, which every front end but the filter calls: RGBA
// (in any byte order) or RGB bytes, any row stride. The filter keeps its planar pass
// (keying/alpha_pass.h) with the host's bounds.

#include <cstdint>
#include <memory>
#include <string>

#include "keying/key_request.h"
#include "keying/pixel_image.h"

namespace keyfade {

// Keys images again and again, keeping what it needs between calls (the scratch planes of the
// steps that look at neighbours), so that a stream of frames of one size allocates only for
// the first. One keyer serves one call at a time.
class PixelKeyer {
 public:
  PixelKeyer();
  ~PixelKeyer();
  PixelKeyer(const PixelKeyer&) = delete;
  PixelKeyer& operator=(const PixelKeyer&) = delete;

  // Writes the keyed alpha into the image's alpha byte (its own alpha is what combine meets).
  // Colours change only where unblend asks for it. threads 0 (or below): every core.
  // Throws std::invalid_argument with RequestProblem's sentence for a request with a problem,
  // with a sentence of its own for an image whose layout has no alpha byte or does not
  // describe its pixels (bytes per pixel other than 3 or 4, channels outside the pixel or on
  // the same byte, a stride shorter than a row, no pixels or no alpha plane), and
  // std::bad_alloc when scratch memory cannot be had. Gives the tolerance it keyed with: the
  // request's, or the one it chose for this image.
  std::int32_t Key(const KeyRequest& request, const PixelImage& image, int threads = 0);
  // The same, with the alpha written into `target`; the image's alpha byte, if any, is only
  // read (as its own alpha) and colours change only where unblend asks for it.
  std::int32_t KeyInto(const KeyRequest& request, const PixelImage& image,
                       const AlphaTarget& target, int threads = 0);

  // Whether the keyer uses the processor's vector instructions (AVX2) where it has them; on
  // by default. Off, every step runs its portable form, which the tests compare as well.
  void SetVectorised(bool on);
  bool vectorised() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Empty when `image` and `target` describe bytes the keyer may read and write; otherwise the
// sentence that Key and KeyInto throw for them.
std::string ImageProblem(const PixelImage& image, const AlphaTarget& target);

// One call of a keyer made for it.
void KeyPixels(const KeyRequest& request, const PixelImage& image, int threads = 0);
void KeyPixelsInto(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
                   int threads = 0);

}  // namespace keyfade
