#pragma once
// What the dialog shows above its tolerance slider and what its Auto button chooses: how
// many pixels each tolerance first keeps, and the tolerance that splits them best.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "keying/key_request.h"

namespace keyfade::gimp {

struct ToleranceHint {
  // counts[t]: the pixels whose alpha is first above 0 at tolerance t (1..255); counts[0]
  // is unused.
  std::array<std::uint64_t, 256> counts{};
  std::int32_t chosen = kToleranceDefault;  // what "auto" picks
};

// The hint for an RGBA block (columns x rows, rows `stride` bytes apart) under the request's
// keys, type and curve, with `threads` threads (0: every core); none for an empty block.
// The request has no problem. Throws std::bad_alloc when scratch memory cannot be had.
std::optional<ToleranceHint> HintFor(const KeyRequest& request, const std::uint8_t* rgba,
                                     std::int32_t columns, std::int32_t rows, std::ptrdiff_t stride,
                                     int threads = 0);

}  // namespace keyfade::gimp
