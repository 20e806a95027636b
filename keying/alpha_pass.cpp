#include "keying/alpha_pass.h"

namespace keyfade {

struct AlphaPass::State {
  const ChannelPlane& r;
  const ChannelPlane& g;
  const ChannelPlane& b;
  std::int32_t maxX;
  std::int32_t maxY;
};

AlphaPass::AlphaPass(const ChannelPlane& r, const ChannelPlane& g, const ChannelPlane& b,
                     std::int32_t maxX, std::int32_t maxY)
    : state_(std::make_unique<State>(State{r, g, b, maxX, maxY})) {}

AlphaPass::~AlphaPass() = default;

void AlphaPass::Run(const PassSettings& settings, ChannelPlane& a, int /*threads*/) {
  BuildAlphaPlane(settings, state_->r, state_->g, state_->b, a, state_->maxX, state_->maxY);
}

}  // namespace keyfade
