#include "keying/unmix.h"

namespace keyfade {

void UnmixRow(std::uint8_t* const c[3], const float* const p[3], const std::uint8_t* alpha,
              std::size_t n) {
  for (int k = 0; k < 3; ++k) {
    std::uint8_t* __restrict colour = c[k];
    const float* __restrict plate = p[k];
    const std::uint8_t* __restrict a = alpha;
#pragma omp simd
    for (std::size_t x = 0; x < n; ++x) {
      const float opacity = a[x] == 0 ? 255.0f : static_cast<float>(a[x]);
      const float f = plate[x] + (static_cast<float>(colour[x]) - plate[x]) * 255.0f / opacity;
      const float held = f < 0.0f ? 0.0f : (f > 255.0f ? 255.0f : f);
      const auto unmixed = static_cast<std::uint8_t>(static_cast<std::int32_t>(held + 0.5f));
      colour[x] = a[x] == 0 ? colour[x] : unmixed;
    }
  }
}

}  // namespace keyfade
