#pragma once
// The passes' shared loop over an image: rows cut into pieces of at most kPieceLength pixels
// (keying/work_pieces.h), handed out one at a time to a team of threads.

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "keying/work_pieces.h"

namespace keyfade {

// `count` pixels of row `y` from column `x`.
struct Piece {
  std::int64_t y = 0;
  std::int64_t x = 0;
  std::size_t count = 0;
};

class PieceGrid {
 public:
  PieceGrid(std::int64_t width, std::int64_t height)
      : width_(width),
        perRow_((width + kPieceLength - 1) / kPieceLength),
        count_(perRow_ * height) {}
  std::int64_t count() const { return count_; }
  Piece operator[](std::int64_t index) const {
    const std::int64_t x = index % perRow_ * kPieceLength;
    return Piece{index / perRow_, x, static_cast<std::size_t>(std::min(kPieceLength, width_ - x))};
  }

 private:
  std::int64_t width_;
  std::int64_t perRow_;
  std::int64_t count_;
};

// body(team, piece) for every piece of `grid`, on `teams` threads (team 0 .. teams - 1, each
// piece on one of them). The body must not throw.
template <typename Body>
void ForEachPiece(const PieceGrid& grid, int teams, Body&& body) {
#pragma omp parallel for num_threads(teams) schedule(dynamic)
  for (std::int64_t index = 0; index < grid.count(); ++index) {
    body(static_cast<std::size_t>(omp_get_thread_num()), grid[index]);
  }
}

}  // namespace keyfade
