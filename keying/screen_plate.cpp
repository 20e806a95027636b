#include "keying/screen_plate.h"

#include <algorithm>
#include <cmath>

#include "keying/pixel_pieces.h"
#include "keying/work_pieces.h"

namespace keyfade {
namespace {

// Where `centre`, in units of a grid's cells centre to centre, lies among its `count` centres:
// the centre at or before it and the weight towards the next; outside the outer centres, held.
void PlaceAt(float centre, std::int32_t count, std::int32_t& low, float& weight) {
  low = 0;
  weight = 0.0f;
  if (centre <= 0.0f) return;
  low = static_cast<std::int32_t>(centre);
  weight = centre - static_cast<float>(low);
  if (low >= count - 1) {
    low = count - 1;
    weight = 0.0f;
  }
}

// Where position `at` lies among `count` block centres, (i + 1/2) kPlateBlock.
void PlaceAmongCentres(std::int64_t at, std::int32_t count, std::int32_t& low, float& weight) {
  PlaceAt((static_cast<float>(at) + 0.5f) / static_cast<float>(kPlateBlock) - 0.5f, count, low,
          weight);
}

// Where fine cell `at` lies among `count` coarse cells of twice its side.
void PlaceAmongCoarse(std::int32_t at, std::int32_t count, std::int32_t& low, float& weight) {
  PlaceAt((static_cast<float>(at) + 0.5f) * 0.5f - 0.5f, count, low, weight);
}

std::int32_t ExcessOf(const std::uint8_t* p, const std::int32_t at[3], const ScreenChannels& c) {
  return p[at[c.screen]] - std::max(p[at[c.first]], p[at[c.second]]);
}

// Block (i, j)'s pixels: x0 .. x1 - 1, y0 .. y1 - 1.
struct BlockBounds {
  std::int64_t x0, x1, y0, y1;
};

// The screen excess of a row's n pixels, from their screen channel and the other two.
[[gnu::target_clones("avx2", "default")]] void ExcessRow(const std::uint8_t* __restrict vs,
                                                         const std::uint8_t* __restrict v1,
                                                         const std::uint8_t* __restrict v2,
                                                         std::int16_t* __restrict e,
                                                         std::size_t n) {
#pragma omp simd
  for (std::size_t x = 0; x < n; ++x) {
    e[x] = static_cast<std::int16_t>(vs[x] - (v1[x] > v2[x] ? v1[x] : v2[x]));
  }
}

// Each column's largest excess over `rows` rows of w, into largest[0 .. w - 1].
[[gnu::target_clones("avx2", "default")]] void ColumnLargest(const std::int16_t* excess,
                                                             std::size_t w, std::size_t rows,
                                                             std::int16_t* largest) {
  std::fill(largest, largest + w, std::int16_t{-256});
  for (std::size_t y = 0; y < rows; ++y) {
    const std::int16_t* __restrict e = excess + y * w;
    std::int16_t* __restrict most = largest;
#pragma omp simd
    for (std::size_t x = 0; x < w; ++x) most[x] = e[x] > most[x] ? e[x] : most[x];
  }
}

// Each column's sums over `rows` rows of w, into sums[q * w + x]: for q = 0, 1, 2, 3 the red,
// green and blue sums and the count of the pixels of excess least[x] or more; for q = 4 .. 7
// the same of the pixels of excess `from` or more but below least[x].
[[gnu::target_clones("avx2", "default")]] void ColumnSums(
    const std::int16_t* excess, const std::uint8_t* red, const std::uint8_t* green,
    const std::uint8_t* blue, std::size_t w, std::size_t rows, const std::int16_t* least,
    std::int32_t from, std::int32_t* sums) {
  std::fill(sums, sums + 8 * w, 0);
  std::int32_t* __restrict s = sums;
  const std::int16_t* __restrict low = least;
  for (std::size_t y = 0; y < rows; ++y) {
    const std::int16_t* __restrict e = excess + y * w;
    const std::uint8_t* __restrict r = red + y * w;
    const std::uint8_t* __restrict g = green + y * w;
    const std::uint8_t* __restrict b = blue + y * w;
#pragma omp simd
    for (std::size_t x = 0; x < w; ++x) {
      const std::int32_t v = e[x];
      const std::int32_t take = v >= low[x] ? 1 : 0;
      const std::int32_t other = v >= from && v < low[x] ? 1 : 0;
      s[x] += take * r[x];
      s[w + x] += take * g[x];
      s[2 * w + x] += take * b[x];
      s[3 * w + x] += take;
      s[4 * w + x] += other * r[x];
      s[5 * w + x] += other * g[x];
      s[6 * w + x] += other * b[x];
      s[7 * w + x] += other;
    }
  }
}

}  // namespace

void ScreenPlate::Build(const PixelImage& image, const KeyColor& screen, int threads,
                        bool vectorised, const RowRunner& runner) {
  width_ = image.width;
  height_ = image.height;
  columns_ = (width_ + kPlateBlock - 1) / kPlateBlock;
  rows_ = (height_ + kPlateBlock - 1) / kPlateBlock;
  channels_ = ScreenChannelsOf(screen);
  const std::int32_t s[3] = {screen.red, screen.green, screen.blue};
  excess_ = std::max(1, s[channels_.screen] - std::max(s[channels_.first], s[channels_.second]));
  const std::size_t blocks = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  colour_.assign(3 * blocks, 0.0f);
  known_.assign(blocks, 0);
  rest_.assign(3 * blocks, 0.0f);
  restKnown_.assign(blocks, 0);
  screen_.assign(blocks, 0);
  spread_.clear();
  left_.resize(static_cast<std::size_t>(std::max(0, width_)));
  towards_.resize(left_.size());
  runs_.clear();
  for (std::int32_t x = 0; x < width_; ++x) {
    PlaceAmongCentres(x, columns_, left_[static_cast<std::size_t>(x)],
                      towards_[static_cast<std::size_t>(x)]);
    if (x == 0 || left_[static_cast<std::size_t>(x)] != left_[static_cast<std::size_t>(x) - 1])
      runs_.push_back(x);
  }
  runs_.push_back(width_);
  if (blocks == 0) return;
  const PixelLayout& l = image.layout;
  const std::int32_t at[3] = {l.red, l.green, l.blue};
  const ScreenChannels c = channels_;
  const std::int32_t half = excess_;  // 2 d >= excess: at least half the screen's own
  auto bounds = [&](std::int32_t i, std::int32_t j) {
    return BlockBounds{std::int64_t{i} * kPlateBlock,
                       std::min<std::int64_t>(width_, std::int64_t{i + 1} * kPlateBlock),
                       std::int64_t{j} * kPlateBlock,
                       std::min<std::int64_t>(height_, std::int64_t{j + 1} * kPlateBlock)};
  };
  auto pixel = [&](std::int64_t x, std::int64_t y) {
    return image.pixels + y * image.stride + x * l.bytesPerPixel;
  };

  // The noise: the spread of the excess over each outer block's screen-like pixels.
  for (std::int32_t j = 0; j < rows_; ++j) {
    for (std::int32_t i = 0; i < columns_; ++i) {
      if (j != 0 && j != rows_ - 1 && i != 0 && i != columns_ - 1) continue;
      const BlockBounds b = bounds(i, j);
      std::int64_t n = 0, sum = 0, squares = 0;
      for (std::int64_t y = b.y0; y < b.y1; ++y) {
        for (std::int64_t x = b.x0; x < b.x1; ++x) {
          const std::int64_t d = ExcessOf(pixel(x, y), at, c);
          if (2 * d < half) continue;
          ++n;
          sum += d;
          squares += d * d;
        }
      }
      if (n < kPlateLeast) continue;
      const double mean = static_cast<double>(sum) / static_cast<double>(n);
      const double variance = static_cast<double>(squares) / static_cast<double>(n) - mean * mean;
      spread_.push_back(static_cast<float>(std::sqrt(std::max(0.0, variance))));
    }
  }
  if (!spread_.empty()) {
    const auto middle = spread_.begin() + static_cast<std::ptrdiff_t>((spread_.size() - 1) / 2);
    std::nth_element(spread_.begin(), middle, spread_.end());
    noise_ = *middle;
  } else {
    noise_ = 0.0f;
  }
  const float margin = 1.0f + 4.0f * noise_;

  // Each block's screen colour, a row of blocks to a thread at a time: the band's colours
  // split and their excess worked out a row at a time (loops the compiler makes vector code
  // of), then each block's largest excess, then the mean colour of its pixels at or above
  // the least excess that counts: ceil(largest - margin), and at least half the screen's.
  const int teams = ThreadCount(threads, rows_);
  if (bands_.size() < static_cast<std::size_t>(teams))
    bands_.resize(static_cast<std::size_t>(teams));
  const auto w = static_cast<std::size_t>(width_);
  for (Band& band : bands_) {
    for (auto* v : {&band.r, &band.g, &band.b}) v->resize(w * kPlateBlock);
    band.excess.resize(w * kPlateBlock);
    band.largest.resize(w);
    band.least.resize(w);
    band.sums.resize(8 * w);
  }
  const std::int32_t halfLeast = (half + 1) / 2;  // 2 d >= half
  const auto blockRow = [&](std::size_t slot, std::int64_t blockRowIndex) {
    const auto j = static_cast<std::int32_t>(blockRowIndex);
    Band& band = bands_[slot];
    const std::int64_t y0 = std::int64_t{j} * kPlateBlock;
    const std::int64_t y1 = std::min<std::int64_t>(height_, y0 + kPlateBlock);
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::size_t row = static_cast<std::size_t>(y - y0) * w;
      std::uint8_t* planes[3] = {band.r.data() + row, band.g.data() + row, band.b.data() + row};
      SplitColours(pixel(0, y), l, planes[0], planes[1], planes[2], w, vectorised);
      ExcessRow(planes[c.screen], planes[c.first], planes[c.second], band.excess.data() + row, w);
    }
    const auto bandRows = static_cast<std::size_t>(y1 - y0);
    ColumnLargest(band.excess.data(), w, bandRows, band.largest.data());
    for (std::int32_t i = 0; i < columns_; ++i) {
      const std::size_t x0 = static_cast<std::size_t>(i) * kPlateBlock;
      const std::size_t x1 = std::min(w, x0 + kPlateBlock);
      const std::int32_t largest =
          *std::max_element(band.largest.data() + x0, band.largest.data() + x1);
      const auto least = std::max(
          halfLeast, static_cast<std::int32_t>(std::ceil(static_cast<float>(largest) - margin)));
      std::fill(band.least.data() + x0, band.least.data() + x1, static_cast<std::int16_t>(least));
    }
    ColumnSums(band.excess.data(), band.r.data(), band.g.data(), band.b.data(), w, bandRows,
               band.least.data(), halfLeast, band.sums.data());
    for (std::int32_t i = 0; i < columns_; ++i) {
      const std::size_t x0 = static_cast<std::size_t>(i) * kPlateBlock;
      const std::size_t x1 = std::min(w, x0 + kPlateBlock);
      std::int32_t sum[4] = {0, 0, 0, 0}, rest[4] = {0, 0, 0, 0};
      for (std::size_t x = x0; x < x1; ++x) {
        for (std::size_t q = 0; q < 4; ++q) {
          sum[q] += band.sums[q * w + x];
          rest[q] += band.sums[(q + 4) * w + x];
        }
      }
      const std::int32_t n = sum[3];
      const std::size_t index = static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) +
                                static_cast<std::size_t>(i);
      if (rest[3] >= kPlateLeast) {
        restKnown_[index] = 1;
        for (int k = 0; k < 3; ++k) {
          rest_[3 * index + static_cast<std::size_t>(k)] =
              static_cast<float>(static_cast<double>(rest[k]) / static_cast<double>(rest[3]));
        }
      }
      if (n < kPlateLeast) continue;
      known_[index] = 1;
      for (int k = 0; k < 3; ++k) {
        colour_[3 * index + static_cast<std::size_t>(k)] =
            static_cast<float>(static_cast<double>(sum[k]) / static_cast<double>(n));
      }
    }
  };
  runner.Run(rows_, teams, blockRow, 1);

  // The screen's blocks: reached by small steps from the outer ring's blocks of its colour.
  queue_.clear();
  auto near = [&](std::size_t a, const float* to, float reach) {
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(colour_[3 * a + static_cast<std::size_t>(k)] - to[k]) > reach) return false;
    }
    return true;
  };
  const float screenColour[3] = {static_cast<float>(s[0]), static_cast<float>(s[1]),
                                 static_cast<float>(s[2])};
  for (std::int32_t j = 0; j < rows_; ++j) {
    for (std::int32_t i = 0; i < columns_; ++i) {
      if (j != 0 && j != rows_ - 1 && i != 0 && i != columns_ - 1) continue;
      const std::size_t index = static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) +
                                static_cast<std::size_t>(i);
      if (known_[index] && near(index, screenColour, static_cast<float>(kPlateSeedReach))) {
        screen_[index] = 1;
        queue_.push_back(static_cast<std::int32_t>(index));
      }
    }
  }
  // How far the light changes the screen from a block to the next, as the ring shows it: the
  // median over neighbouring seeds of the largest change of a channel, across the image along
  // its top and bottom rows, and down it along its left and right columns (a light that falls
  // from top to bottom changes the sides' blocks alone). A chain inside may step by a few times
  // that, plus the noise, and no further: thin smoke or a subject's soft edge changes the colour
  // faster than the light does.
  stepsAcross_.clear();
  stepsDown_.clear();
  auto seeded = [&](std::int32_t i, std::int32_t j) {
    return screen_[static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(i)] != 0;
  };
  auto step = [&](std::vector<float>& steps, std::int32_t i0, std::int32_t j0, std::int32_t i1,
                  std::int32_t j1) {
    if (!seeded(i0, j0) || !seeded(i1, j1)) return;
    const float* a = Block(i0, j0);
    const float* b = Block(i1, j1);
    float most = 0.0f;
    for (int k = 0; k < 3; ++k) most = std::max(most, std::fabs(a[k] - b[k]));
    steps.push_back(most);
  };
  for (std::int32_t i = 0; i + 1 < columns_; ++i) {
    step(stepsAcross_, i, 0, i + 1, 0);
    if (rows_ > 1) step(stepsAcross_, i, rows_ - 1, i + 1, rows_ - 1);
  }
  for (std::int32_t j = 0; j + 1 < rows_; ++j) {
    step(stepsDown_, 0, j, 0, j + 1);
    if (columns_ > 1) step(stepsDown_, columns_ - 1, j, columns_ - 1, j + 1);
  }
  // Without steps one way (a single row or column of blocks), the other way's serve.
  if (stepsAcross_.empty()) stepsAcross_ = stepsDown_;
  if (stepsDown_.empty()) stepsDown_ = stepsAcross_;
  auto reachOf = [&](std::vector<float>& steps) {
    float reach = static_cast<float>(kPlateStepReach);
    if (steps.empty()) return reach;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return std::min(reach, kPlateStepLeast + noise_ + kPlateStepTimes * *middle);
  };
  const float reachAcross = reachOf(stepsAcross_), reachDown = reachOf(stepsDown_);
  for (std::size_t q = 0; q < queue_.size(); ++q) {
    const auto index = static_cast<std::size_t>(queue_[q]);
    const auto i = static_cast<std::int32_t>(index % static_cast<std::size_t>(columns_));
    const auto j = static_cast<std::int32_t>(index / static_cast<std::size_t>(columns_));
    const std::int32_t next[4][2] = {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= columns_ || n[1] >= rows_) continue;
      const std::size_t to = static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(columns_) +
                             static_cast<std::size_t>(n[0]);
      if (!known_[to] || screen_[to]) continue;
      if (!near(to, &colour_[3 * index], n[1] == j ? reachAcross : reachDown)) continue;
      screen_[to] = 1;
      queue_.push_back(static_cast<std::int32_t>(to));
    }
  }
  own_ = colour_;
  FillUnknown(screen);
  FindScreenHue();
}

void ScreenPlate::FindScreenHue() {
  const std::size_t blocks = known_.size();
  hueBlock_.assign(blocks, 0);
  hueNear_.assign(blocks, 0);
  near_.assign(blocks, 0);
  subject_.assign(3 * blocks, 0.0f);
  hueInRow_.assign(static_cast<std::size_t>(rows_), 0);
  holdsScreenHue_ = false;
  const float allowance = noise_ + 1.0f, channelAllowance = 0.7071f * noise_ + 1.0f;
  subjectReach_ = 2.0f * channelAllowance;
  const ScreenChannels c = channels_;
  // A block's own colour: an unreached block's mean, or that of its pixels below its screen.
  auto ownOf = [&](std::size_t index) -> const float* {
    if (known_[index] && !screen_[index]) return &own_[3 * index];
    if (restKnown_[index]) return &rest_[3 * index];
    return nullptr;
  };
  queue_.clear();
  for (std::size_t index = 0; index < blocks; ++index) {
    const float* own = ownOf(index);
    if (own == nullptr) continue;
    const float* plate = &colour_[3 * index];
    if (!OnlyOfScreenHue(own[c.screen], own[c.first], own[c.second], plate[c.screen],
                         plate[c.first], plate[c.second], allowance, channelAllowance)) {
      continue;
    }
    hueBlock_[index] = 1;
    for (int k = 0; k < 3; ++k) subject_[3 * index + static_cast<std::size_t>(k)] = own[k];
    queue_.push_back(static_cast<std::int32_t>(index));
  }
  // A block joined to such a block by blocks of its colour, within the noise, holds the same
  // subject, though a brighter light there makes the colour a blend the test allows. Each is
  // held to the colour of the block the test found, so that no chain drifts along a shading.
  auto same = [&](const float* a, const float* b) {
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(a[k] - b[k]) > subjectReach_) return false;
    }
    return true;
  };
  for (std::size_t q = 0; q < queue_.size(); ++q) {
    const auto index = static_cast<std::size_t>(queue_[q]);
    const float* from = &subject_[3 * index];
    const auto i = static_cast<std::int32_t>(index % static_cast<std::size_t>(columns_));
    const auto j = static_cast<std::int32_t>(index / static_cast<std::size_t>(columns_));
    const std::int32_t next[4][2] = {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= columns_ || n[1] >= rows_) continue;
      const std::size_t to = static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(columns_) +
                             static_cast<std::size_t>(n[0]);
      const float* own = ownOf(to);
      if (hueBlock_[to] || own == nullptr || !same(own, from)) continue;
      hueBlock_[to] = 2;
      for (int k = 0; k < 3; ++k) {
        subject_[3 * to + static_cast<std::size_t>(k)] = from[k];
      }
      queue_.push_back(static_cast<std::int32_t>(to));
    }
  }
  // Each block near such a subject, and the subject's colour there: its own, or the first
  // such neighbour's in row order.
  for (std::int32_t j = 0; j < rows_; ++j) {
    for (std::int32_t i = 0; i < columns_; ++i) {
      const std::size_t index = static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) +
                                static_cast<std::size_t>(i);
      std::size_t from = blocks;
      if (hueBlock_[index]) {
        from = index;
      } else {
        for (std::int32_t nj = std::max(0, j - 1);
             nj <= std::min(rows_ - 1, j + 1) && from == blocks; ++nj) {
          for (std::int32_t ni = std::max(0, i - 1); ni <= std::min(columns_ - 1, i + 1); ++ni) {
            const std::size_t n =
                static_cast<std::size_t>(nj) * static_cast<std::size_t>(columns_) +
                static_cast<std::size_t>(ni);
            if (hueBlock_[n]) {
              from = n;
              break;
            }
          }
        }
      }
      if (from == blocks) continue;
      holdsScreenHue_ = true;
      hueNear_[index] = 1;
      hueInRow_[static_cast<std::size_t>(j)] = 1;
      near_[index] = static_cast<std::int32_t>(from);
    }
  }
}

void ScreenPlate::ScreenHueRow(std::int32_t y, std::uint8_t* hueRow) const {
  const std::size_t j = static_cast<std::size_t>(y / kPlateBlock);
  const std::uint8_t* near = hueNear_.data() + j * static_cast<std::size_t>(columns_);
  for (std::int32_t x = 0; x < width_; ++x) hueRow[x] = near[x / kPlateBlock];
}

void ScreenPlate::SameSubjectRow(std::int32_t y, const std::uint8_t* const c[3],
                                 std::uint8_t* hueRow) const {
  const std::size_t j = static_cast<std::size_t>(y / kPlateBlock);
  const std::size_t row = j * static_cast<std::size_t>(columns_);
  for (std::int32_t x = 0; x < width_; ++x) {
    const std::size_t index = row + static_cast<std::size_t>(x / kPlateBlock);
    if (!hueNear_[index] || hueRow[x]) continue;
    const float* own = &subject_[3 * static_cast<std::size_t>(near_[index])];
    bool same = true;
    for (int k = 0; k < 3; ++k) {
      same = same && std::fabs(static_cast<float>(c[k][x]) - own[k]) <= subjectReach_;
    }
    hueRow[x] = same ? 1 : 0;
  }
}

void ScreenPlate::FillUnknown(const KeyColor& screen) {
  // Push-pull: level 0 is the blocks; each coarser level halves both sides (rounding up). The
  // levels keep their memory for the next image of the size.
  std::size_t count = 0;
  auto next = [&](std::int32_t columns, std::int32_t rows) -> Level& {
    if (levels_.size() <= count) levels_.emplace_back();
    Level& level = levels_[count++];
    level.columns = columns;
    level.rows = rows;
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    level.colour.assign(3 * cells, 0.0f);
    level.known.assign(cells, 0);
    return level;
  };
  {
    Level& blocks = next(columns_, rows_);
    blocks.colour = colour_;
    blocks.known = screen_;
  }
  while (levels_[count - 1].columns > 1 || levels_[count - 1].rows > 1) {
    const std::int32_t fineColumns = levels_[count - 1].columns, fineRows = levels_[count - 1].rows;
    Level& coarse = next((fineColumns + 1) / 2, (fineRows + 1) / 2);
    const Level& fine = levels_[count - 2];
    for (std::int32_t j = 0; j < coarse.rows; ++j) {
      for (std::int32_t i = 0; i < coarse.columns; ++i) {
        float sum[3] = {0, 0, 0};
        int n = 0;
        for (std::int32_t dj = 0; dj < 2; ++dj) {
          for (std::int32_t di = 0; di < 2; ++di) {
            const std::int32_t fi = 2 * i + di, fj = 2 * j + dj;
            if (fi >= fine.columns || fj >= fine.rows) continue;
            const std::size_t f =
                static_cast<std::size_t>(fj) * static_cast<std::size_t>(fine.columns) +
                static_cast<std::size_t>(fi);
            if (!fine.known[f]) continue;
            ++n;
            for (int k = 0; k < 3; ++k) sum[k] += fine.colour[3 * f + static_cast<std::size_t>(k)];
          }
        }
        if (n == 0) continue;
        const std::size_t c =
            static_cast<std::size_t>(j) * static_cast<std::size_t>(coarse.columns) +
            static_cast<std::size_t>(i);
        coarse.known[c] = 1;
        for (int k = 0; k < 3; ++k) {
          coarse.colour[3 * c + static_cast<std::size_t>(k)] = sum[k] / static_cast<float>(n);
        }
      }
    }
  }
  Level& top = levels_[count - 1];
  if (!top.known[0]) {
    top.colour[0] = static_cast<float>(screen.red);
    top.colour[1] = static_cast<float>(screen.green);
    top.colour[2] = static_cast<float>(screen.blue);
    top.known[0] = 1;
  }
  for (std::size_t level = count - 1; level-- > 0;) {
    Level& fine = levels_[level];
    const Level& coarse = levels_[level + 1];
    for (std::int32_t j = 0; j < fine.rows; ++j) {
      for (std::int32_t i = 0; i < fine.columns; ++i) {
        const std::size_t f = static_cast<std::size_t>(j) * static_cast<std::size_t>(fine.columns) +
                              static_cast<std::size_t>(i);
        if (fine.known[f]) continue;
        // The bilinear blend of the four coarse cells whose centres lie around the fine
        // cell's, held at the level's edges: a fill that follows the light's gradient, where
        // the parent's value alone would make steps at every coarse cell.
        std::int32_t i0, j0;
        float fx, fy;
        PlaceAmongCoarse(i, coarse.columns, i0, fx);
        PlaceAmongCoarse(j, coarse.rows, j0, fy);
        const std::int32_t i1 = std::min(i0 + 1, coarse.columns - 1);
        const std::int32_t j1 = std::min(j0 + 1, coarse.rows - 1);
        auto at = [&](std::int32_t ci, std::int32_t cj) {
          return &coarse.colour[3 * (static_cast<std::size_t>(cj) *
                                         static_cast<std::size_t>(coarse.columns) +
                                     static_cast<std::size_t>(ci))];
        };
        const float *a = at(i0, j0), *b = at(i1, j0), *c = at(i0, j1), *d = at(i1, j1);
        for (int k = 0; k < 3; ++k) {
          const float top = a[k] + (b[k] - a[k]) * fx;
          const float bottom = c[k] + (d[k] - c[k]) * fx;
          fine.colour[3 * f + static_cast<std::size_t>(k)] = top + (bottom - top) * fy;
        }
        fine.known[f] = 1;
      }
    }
  }
  colour_.swap(levels_[0].colour);
}

void ScreenPlate::BlendRow(std::int32_t y, float* blend) const {
  std::int32_t j0;
  float fy;
  PlaceAmongCentres(y, rows_, j0, fy);
  const std::int32_t j1 = std::min(j0 + 1, rows_ - 1);
  for (std::int32_t i = 0; i < columns_; ++i) {
    const float* above = Block(i, j0);
    const float* below = Block(i, j1);
    for (int k = 0; k < 3; ++k) blend[3 * i + k] = above[k] + (below[k] - above[k]) * fy;
  }
}

// Also built for AVX2, which the processor's loader picks where it has it; the same values.
[[gnu::target_clones("avx2", "default")]] void ScreenPlate::Row(std::int32_t y, float* blend,
                                                                float* r, float* g,
                                                                float* b) const {
  BlendRow(y, blend);
  // Along the row, a run of pixels at a time that lie between the same two block centres, so
  // that the blend of each run is a loop the compiler makes vector code of.
  float* out[3] = {r, g, b};
  const float* fx = towards_.data();
  for (std::size_t run = 0; run + 1 < runs_.size(); ++run) {
    const std::int32_t x = runs_[run], end = runs_[run + 1];
    const std::int32_t i0 = left_[static_cast<std::size_t>(x)];
    const std::int32_t i1 = i0 + 1 < columns_ ? i0 + 1 : i0;
    for (int k = 0; k < 3; ++k) {
      const float from = blend[3 * i0 + k], step = blend[3 * i1 + k] - from;
      float* __restrict o = out[k];
#pragma omp simd
      for (std::int32_t t = x; t < end; ++t) o[t] = from + step * fx[t];
    }
  }
}

}  // namespace keyfade
