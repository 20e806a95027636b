/*
 * Works out the levelled value of all 256 alphas once, then maps the matte through that table in
 * place. Each byte depends only on its own old value, so threads can take the pieces in any order.
 */
#include "keying/matte_levels.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "keying/work_pieces.h"

namespace keyfade {

std::uint8_t LevelledAlpha(std::uint8_t alpha, std::int32_t black, std::int32_t white) {
  const std::int32_t numerator = (alpha - black) * 255;
  // Alphas at or below black stop here, so the rounding below meets only positive numbers.
  if (numerator <= 0) return 0;
  const std::int32_t span = white - black;
  // Adding half a span rounds halves up: alpha 1 with black 0 and white 2 is 127.5, and (510 + 2)
  // / 4 gives 128.
  const std::int32_t rounded = (2 * numerator + span) / (2 * span);
  return static_cast<std::uint8_t>(rounded > 255 ? 255 : rounded);
}

void ApplyLevels(ChannelPlane& matte, std::int32_t black, std::int32_t white, int threads) {
  std::array<std::uint8_t, 256> table{};
  for (std::int32_t a = 0; a < 256; ++a) {
    table[static_cast<std::size_t>(a)] = LevelledAlpha(static_cast<std::uint8_t>(a), black, white);
  }
  std::uint8_t* bytes = matte.data();
  const auto count = static_cast<std::int64_t>(matte.size());
  constexpr std::int64_t kPiece = 1 << 18;
  const std::int64_t pieces = (count + kPiece - 1) / kPiece;
#pragma omp parallel for num_threads(ThreadCount(threads, pieces)) schedule(static)
  for (std::int64_t piece = 0; piece < pieces; ++piece) {
    const std::int64_t end = std::min(count, (piece + 1) * kPiece);
    for (std::int64_t i = piece * kPiece; i < end; ++i) bytes[i] = table[bytes[i]];
  }
}

}  // namespace keyfade
