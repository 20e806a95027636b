#pragma once
// The fast keying pass over a fixed set of colour planes. It gives exactly the bytes of
// BuildAlphaPlane. The colour planes never change once the pass is built, so what it
// derives from them alone is worked out once and kept for later runs: the scaled hue,
// saturation or brightness of every pixel (4 bytes a pixel each), on the first run of a type
// that needs it. Runs use all cores or the number of threads asked for; a bound below 0
// visits no pixel.

#include <cstdint>
#include <memory>

#include "keying/build_alpha_plane.h"

namespace keyfade {

class AlphaPass {
 public:
  // The planes must outlive the pass and must not change while it exists. Throws
  // std::invalid_argument if a colour plane does not cover x 0..maxX and y 0..maxY.
  AlphaPass(const ChannelPlane& r, const ChannelPlane& g, const ChannelPlane& b, std::int32_t maxX,
            std::int32_t maxY);
  ~AlphaPass();
  AlphaPass(const AlphaPass&) = delete;
  AlphaPass& operator=(const AlphaPass&) = delete;

  // Rewrites every byte of `a` inside the bounds. threads 0 (or below): all cores;
  // N > 0: N threads, but no more than pieces of work (rows, or 16384 pixels of a longer
  // row) and no more than the larger of 256 and the number of cores.
  // Throws std::invalid_argument if `a` does not cover the bounds.
  void Run(const PassSettings& settings, ChannelPlane& a, int threads = 0);

  // Whether runs use the processor's vector instructions (AVX2) where it has them; on by
  // default. Off, the portable kernel runs, which the tests compare as well.
  void SetVectorised(bool on);
  bool vectorised() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace keyfade
