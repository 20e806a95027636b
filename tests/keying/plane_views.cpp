/*
 * Builds colour planes for tests and runs BuildAlphaPlane over them in parallel. PlanesOfColours
 * spreads a packed list, such as the one from AllColours or SampleColours, over three planes.
 * PlainPassInBands then views those planes and the output as bands of rows over the same memory,
 * so the threads fill disjoint parts of the caller's alpha plane without copying.
 */
#include "tests/keying/plane_views.h"

#include <algorithm>

namespace keyfade::test {
namespace {

// A plane over bytes owned by another plane.
class BorrowedStorage final : public PlaneStorage {
 public:
  explicit BorrowedStorage(std::uint8_t* bytes) : bytes_(bytes) {}
  std::uint8_t* bytes() override { return bytes_; }

 private:
  std::uint8_t* bytes_;
};

// The band borrows its bytes, so the source plane must outlive it. The const_cast lets one helper
// serve both the read-only colours and the output plane.
ChannelPlane RowBand(const ChannelPlane& plane, std::uint32_t firstRow, std::uint32_t rows) {
  auto* start = const_cast<std::uint8_t*>(plane.data()) + std::size_t{firstRow} * plane.columns();
  return ChannelPlane(plane.columns(), rows, std::make_unique<BorrowedStorage>(start));
}

}  // namespace

ColourPlanes PlanesOfColours(const std::vector<std::uint32_t>& colours, std::uint32_t columns) {
  // Rounds up: 10 colours in 4 columns take 3 rows, and the 2 spare cells repeat colours 0 and 1.
  const auto rows = static_cast<std::uint32_t>((colours.size() + columns - 1) / columns);
  ColourPlanes p{ChannelPlane(columns, rows), ChannelPlane(columns, rows),
                 ChannelPlane(columns, rows), static_cast<std::int32_t>(columns) - 1,
                 static_cast<std::int32_t>(rows) - 1};
  for (std::size_t i = 0; i < p.r.size(); ++i) {
    const std::uint32_t c = colours[i % colours.size()];
    p.r.data()[i] = static_cast<std::uint8_t>(c);
    p.g.data()[i] = static_cast<std::uint8_t>(c >> 8);
    p.b.data()[i] = static_cast<std::uint8_t>(c >> 16);
  }
  return p;
}

std::vector<std::uint32_t> AllColours() {
  std::vector<std::uint32_t> all(1u << 24);
  for (std::uint32_t c = 0; c < all.size(); ++c) all[c] = c;
  return all;
}

std::vector<std::uint32_t> SampleColours(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint32_t> colours;
  for (std::uint32_t k = 0; k < 256; ++k) colours.push_back(k * 0x010101u);
  for (std::uint32_t corner = 0; corner < 8; ++corner) {
    colours.push_back((corner & 1 ? 0xFFu : 0) | (corner & 2 ? 0xFF00u : 0) |
                      (corner & 4 ? 0xFF0000u : 0));
  }
  std::uint32_t state = seed;
  // The 264 greys and corners are already in, so a smaller count still returns all of them.
  while (colours.size() < count) {
    state = state * 1664525u + 1013904223u;  // a fixed LCG, so every run sees the same sample
    colours.push_back(state >> 8);
  }
  return colours;
}

void PlainPassInBands(const PassSettings& settings, const ColourPlanes& planes, ChannelPlane& a) {
  const std::uint32_t rows = planes.r.rows();
  constexpr std::uint32_t kBand = 64;
  const auto bands = static_cast<std::int64_t>((rows + kBand - 1) / kBand);
#pragma omp parallel for schedule(dynamic)
  for (std::int64_t band = 0; band < bands; ++band) {
    const auto first = static_cast<std::uint32_t>(band) * kBand;
    // The last band may be short: 130 rows give bands of 64, 64 and 2.
    const std::uint32_t count = std::min(kBand, rows - first);
    ChannelPlane r = RowBand(planes.r, first, count), g = RowBand(planes.g, first, count),
                 b = RowBand(planes.b, first, count), out = RowBand(a, first, count);
    // The row limit is the band's own, since its rows count from 0 again; the column limit is the
    // whole image's.
    BuildAlphaPlane(settings, r, g, b, out, planes.maxX, static_cast<std::int32_t>(count) - 1);
  }
}

}  // namespace keyfade::test
