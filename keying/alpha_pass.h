#pragma once
// The fast keying pass over a fixed set of colour planes. It gives exactly the bytes of
// BuildAlphaPlane. The colour planes never change once the pass is built, so what it
// derives from them alone is worked out once and kept for later runs.

#include <cstdint>
#include <memory>

#include "keying/build_alpha_plane.h"

namespace keyfade {

class AlphaPass {
 public:
  // The planes must outlive the pass and must not change while it exists.
  AlphaPass(const ChannelPlane& r, const ChannelPlane& g, const ChannelPlane& b,
            std::int32_t maxX, std::int32_t maxY);
  ~AlphaPass();
  AlphaPass(const AlphaPass&) = delete;
  AlphaPass& operator=(const AlphaPass&) = delete;

  // Rewrites every byte of `a` (which covers the same bounds). threads 0: all cores.
  void Run(const PassSettings& settings, ChannelPlane& a, int threads = 0);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace keyfade
