#pragma once
// How many threads a step over a whole plane uses: as asked (0 or below: one per core), never
// more than a bound well above the cores, nor than there are pieces of work.

#include <cstdint>

namespace keyfade {

int TeamSize(int requested, std::int64_t pieces);

}  // namespace keyfade
