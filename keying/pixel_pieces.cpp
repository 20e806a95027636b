/*
 * Does the work around the keying of a run of pixels: colours go out into planes, the higher of
 * two alphas is kept, and the finished alpha is stored. Each step hands the whole run to its AVX2
 * form or loops over it here.
 */
#include "keying/pixel_pieces.h"

#include <algorithm>

#include "keying/avx2_pixel_pieces.h"

namespace keyfade {

void SplitColours(const std::uint8_t* pixels, const PixelLayout& layout, std::uint8_t* r,
                  std::uint8_t* g, std::uint8_t* b, std::size_t n, bool vectorised) {
  if (vectorised) return SplitColoursAvx2(pixels, layout, r, g, b, n);
  const std::size_t step = static_cast<std::size_t>(layout.bytesPerPixel);
  for (std::size_t i = 0; i < n; ++i, pixels += step) {
    r[i] = pixels[layout.red];
    g[i] = pixels[layout.green];
    b[i] = pixels[layout.blue];
  }
}

// keyed is both input and result, so a call for each further key leaves the highest alpha of them
// all.
void RaiseToHigher(std::uint8_t* keyed, const std::uint8_t* other, std::size_t n, bool vectorised) {
  if (vectorised) return RaiseToHigherAvx2(keyed, other, n);
  for (std::size_t i = 0; i < n; ++i) keyed[i] = std::max(keyed[i], other[i]);
}

bool NeedsOwnAlpha(const PixelLayout& layout, const AlphaStore& store) {
  // Without an alpha byte the own alpha is 255, which every combine leaves as it finds.
  return layout.alpha >= 0 && store.combine != Combine::Replace;
}

void StoreAlpha(const std::uint8_t* keyed, std::uint8_t* pixels, const PixelLayout& layout,
                const AlphaStore& store, std::size_t n, bool vectorised) {
  if (vectorised) return StoreAlphaAvx2(keyed, pixels, layout, store, n);
  const std::size_t step = static_cast<std::size_t>(layout.bytesPerPixel);
  const bool own = layout.alpha >= 0;
  for (std::size_t i = 0; i < n; ++i, pixels += step) {
    // The pixel's own alpha is read before the store below can overwrite that same byte.
    const std::uint8_t a =
        CombinedAlpha(keyed[i], own ? pixels[layout.alpha] : 255, store.invert, store.combine);
    if (store.plane != nullptr) {
      store.plane[i] = a;
    } else {
      // Without a plane the layout must have an alpha byte, since an offset of -1 would land
      // before the pixel.
      pixels[layout.alpha] = a;
    }
  }
}

}  // namespace keyfade
