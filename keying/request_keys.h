#pragma once
// The kernel's settings of every key of a request at one tolerance, and which of them is a
// pixel's own key: the one whose keyed alpha is highest there, the first on a tie.

#include <array>
#include <cstdint>

#include "keying/kernel_input.h"
#include "keying/key_request.h"

namespace keyfade {

struct RequestKeys {
  std::array<KernelSettings, kMaxKeys> settings{};
  std::int32_t count = 0;
};

// For a request without a problem.
RequestKeys RequestKeysOf(const KeyRequest& request, std::int32_t tolerance);

std::int32_t KeyIndexOfPixel(const RequestKeys& keys, std::uint8_t r, std::uint8_t g,
                             std::uint8_t b);
KeyColor KeyOfPixel(const RequestKeys& keys, std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace keyfade
