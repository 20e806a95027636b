#include "gimp/tolerance_hint.h"

namespace keyfade::gimp {

// The histogram of first-kept tolerances and the choice from it belong to the engine, so
// that every front end chooses alike; until it offers them, there is no hint.
std::optional<ToleranceHint> HintFor(const KeyRequest&, const std::uint8_t*, std::int32_t,
                                     std::int32_t, std::ptrdiff_t) {
  return std::nullopt;
}

}  // namespace keyfade::gimp
