#include "keying/unmix.h"

namespace keyfade {

void UnmixRow(std::uint8_t* const c[3], const float* const p[3], const std::uint8_t* alpha,
              std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) {
    if (alpha[x] == 0 || alpha[x] == 255) continue;
    for (int k = 0; k < 3; ++k) c[k][x] = UnmixedChannel(c[k][x], p[k][x], alpha[x]);
  }
}

}  // namespace keyfade
