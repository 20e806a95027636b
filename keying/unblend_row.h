#pragma once
// Unblend's work on one row at a time, in a form that the compiler turns into vector code: the
// interior's column sums brought up to date a row at a time, and every integer step of a row's
// edge pixels for a single key, branch-free, from running totals along the row. `vectorised`
// asks for the AVX2 forms (the caller checks Avx2Available()); both give the same bytes. These
// are unblend's only integer steps: UnblendPixel (keying/unblend.h) runs them on a row of one
// pixel.

#include <cstddef>
#include <cstdint>

#include "keying/key_distance.h"
#include "keying/pixel_layout.h"

namespace keyfade {

// What a single key's colour step works out once: its bytes, and 1 / (255 - k) and 1 / k per
// channel (0 where that divisor is 0, since no byte lies beyond the key on that side).
struct UnblendRowKey {
  std::int32_t key[3] = {0, 0, 0};
  double above[3] = {0, 0, 0}, below[3] = {0, 0, 0};
};
UnblendRowKey UnblendRowKeyOf(const KeyColor& key);

// Adds (sign 1) or takes away (sign 2^32 - 1) one row's interior pixels (solid[x] == 255)
// and their colours to the column sums. The sums wrap modulo 2^32.
void AddInteriorRow(const std::uint8_t* solid, const std::uint8_t* r, const std::uint8_t* g,
                    const std::uint8_t* b, std::uint32_t sign, std::uint32_t* count,
                    std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue,
                    std::size_t width, bool vectorised);

// One row of `width` pixels. The window totals of pixel x are before[x + span] - before[x]
// for each of the four running totals (count, red, green, blue), which the caller pads so
// that both ends stay inside them. `alpha` is rewritten in place; where an edge pixel's
// colour changes, out{R,G,B}[x] hold it and changed[x] is 1 (else 0).
struct UnblendRowIn {
  const std::uint8_t *r, *g, *b, *interior;
  const std::uint32_t *count, *red, *green, *blue;
  std::size_t span;
};
struct UnblendRowOut {
  std::uint8_t *alpha, *r, *g, *b, *changed;
};
void UnblendRow(const UnblendRowIn& in, const UnblendRowOut& out, const UnblendRowKey& key,
                std::size_t width, bool vectorised);

// Writes out.{r,g,b}[x] into the colour bytes of pixel x of a row where out.changed[x] is 1,
// and no byte of any other pixel.
void StoreChangedColours(std::uint8_t* row, const PixelLayout& layout, const UnblendRowOut& out,
                         std::size_t width, bool vectorised);

}  // namespace keyfade
