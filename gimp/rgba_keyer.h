#pragma once
// The keying engine over a block of interleaved RGBA pixels, as GIMP hands them out. The
// block's colours are split into planes once, so that a dialog can key the same block again
// and again with other settings at the cost of the pass alone.

#include <cstdint>
#include <memory>

#include "gimp/key_settings.h"
#include "keying/alpha_pass.h"
#include "keying/channel_plane.h"

namespace keyfade::gimp {

class RgbaKeyer {
 public:
  // `rgba` holds columns x rows pixels of 4 bytes, rows packed; only its colours are read.
  // Throws std::bad_alloc when the planes cannot be allocated.
  RgbaKeyer(const std::uint8_t* rgba, std::uint32_t columns, std::uint32_t rows);

  // Rewrites the alpha bytes of `rgba`, which holds the same block's pixels, with the keyed
  // alpha combined with the alpha it holds; its colours are left alone. `settings` has no
  // problem.
  void Key(const KeySettings& settings, std::uint8_t* rgba);

  std::uint32_t columns() const { return red_.columns(); }
  std::uint32_t rows() const { return red_.rows(); }

 private:
  ChannelPlane red_, green_, blue_, keyed_;
  std::unique_ptr<AlphaPass> pass_;
};

}  // namespace keyfade::gimp
