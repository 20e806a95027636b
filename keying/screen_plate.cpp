#include "keying/screen_plate.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "keying/work_pieces.h"

namespace keyfade {
namespace {

// Where position `at` lies among `count` block centres, (i + 1/2) kPlateBlock: the centre at
// or before it and the weight towards the next; positions outside the outer centres hold.
void PlaceAmongCentres(std::int64_t at, std::int32_t count, std::int32_t& low, float& weight) {
  const float centre = (static_cast<float>(at) + 0.5f) / static_cast<float>(kPlateBlock) - 0.5f;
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

std::int32_t ExcessOf(const std::uint8_t* p, const std::int32_t at[3], const ScreenChannels& c) {
  return p[at[c.screen]] - std::max(p[at[c.first]], p[at[c.second]]);
}

// Block (i, j)'s pixels: x0 .. x1 - 1, y0 .. y1 - 1.
struct BlockBounds {
  std::int64_t x0, x1, y0, y1;
};

}  // namespace

void ScreenPlate::Build(const PixelImage& image, const KeyColor& screen, int threads) {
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
  screen_.assign(blocks, 0);
  spread_.clear();
  left_.resize(static_cast<std::size_t>(std::max(0, width_)));
  towards_.resize(left_.size());
  for (std::int32_t x = 0; x < width_; ++x) {
    PlaceAmongCentres(x, columns_, left_[static_cast<std::size_t>(x)],
                      towards_[static_cast<std::size_t>(x)]);
  }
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

  // Each block's screen colour, a row of blocks to a thread at a time.
#pragma omp parallel for num_threads(ThreadCount(threads, rows_)) schedule(dynamic)
  for (std::int32_t j = 0; j < rows_; ++j) {
    for (std::int32_t i = 0; i < columns_; ++i) {
      const BlockBounds b = bounds(i, j);
      std::int32_t largest = -256;
      for (std::int64_t y = b.y0; y < b.y1; ++y) {
        for (std::int64_t x = b.x0; x < b.x1; ++x) {
          largest = std::max(largest, ExcessOf(pixel(x, y), at, c));
        }
      }
      const float least = static_cast<float>(largest) - margin;
      std::int64_t n = 0, sum[3] = {0, 0, 0};
      for (std::int64_t y = b.y0; y < b.y1; ++y) {
        for (std::int64_t x = b.x0; x < b.x1; ++x) {
          const std::uint8_t* p = pixel(x, y);
          const std::int32_t d = ExcessOf(p, at, c);
          if (static_cast<float>(d) < least || 2 * d < half) continue;
          ++n;
          for (int k = 0; k < 3; ++k) sum[k] += p[at[k]];
        }
      }
      const std::size_t index = static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) +
                                static_cast<std::size_t>(i);
      if (n < kPlateLeast) continue;
      known_[index] = 1;
      for (int k = 0; k < 3; ++k) {
        colour_[3 * index + static_cast<std::size_t>(k)] =
            static_cast<float>(static_cast<double>(sum[k]) / static_cast<double>(n));
      }
    }
  }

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
  // median over neighbouring seeds of the largest change of a channel. A chain inside may step
  // by a few times that, plus the noise, and no further: thin smoke or a subject's soft edge
  // changes the colour faster than the light does.
  steps_.clear();
  auto seeded = [&](std::int32_t i, std::int32_t j) {
    return screen_[static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(i)] != 0;
  };
  auto step = [&](std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1) {
    if (!seeded(i0, j0) || !seeded(i1, j1)) return;
    const float* a = Block(i0, j0);
    const float* b = Block(i1, j1);
    float most = 0.0f;
    for (int k = 0; k < 3; ++k) most = std::max(most, std::fabs(a[k] - b[k]));
    steps_.push_back(most);
  };
  for (std::int32_t i = 0; i + 1 < columns_; ++i) {
    step(i, 0, i + 1, 0);
    if (rows_ > 1) step(i, rows_ - 1, i + 1, rows_ - 1);
  }
  for (std::int32_t j = 0; j + 1 < rows_; ++j) {
    step(0, j, 0, j + 1);
    if (columns_ > 1) step(columns_ - 1, j, columns_ - 1, j + 1);
  }
  float stepReach = static_cast<float>(kPlateStepReach);
  if (!steps_.empty()) {
    const auto middle = steps_.begin() + static_cast<std::ptrdiff_t>((steps_.size() - 1) / 2);
    std::nth_element(steps_.begin(), middle, steps_.end());
    stepReach = std::min(stepReach, kPlateStepLeast + noise_ + kPlateStepTimes * *middle);
  }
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
      if (!near(to, &colour_[3 * index], stepReach)) continue;
      screen_[to] = 1;
      queue_.push_back(static_cast<std::int32_t>(to));
    }
  }
  FillUnknown(screen);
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
        const std::size_t p =
            static_cast<std::size_t>(j / 2) * static_cast<std::size_t>(coarse.columns) +
            static_cast<std::size_t>(i / 2);
        for (int k = 0; k < 3; ++k) {
          fine.colour[3 * f + static_cast<std::size_t>(k)] =
              coarse.colour[3 * p + static_cast<std::size_t>(k)];
        }
        fine.known[f] = 1;
      }
    }
  }
  colour_.swap(levels_[0].colour);
}

void ScreenPlate::Row(std::int32_t y, float* blend, float* r, float* g, float* b) const {
  std::int32_t j0;
  float fy;
  PlaceAmongCentres(y, rows_, j0, fy);
  const std::int32_t j1 = std::min(j0 + 1, rows_ - 1);
  // The row of blocks blended down, then along.
  for (std::int32_t i = 0; i < columns_; ++i) {
    const float* above = Block(i, j0);
    const float* below = Block(i, j1);
    for (int k = 0; k < 3; ++k) {
      blend[3 * i + k] = above[k] + (below[k] - above[k]) * fy;
    }
  }
  const std::int32_t last = columns_ - 1;
  for (std::int32_t x = 0; x < width_; ++x) {
    const std::int32_t i0 = left_[static_cast<std::size_t>(x)];
    const std::int32_t i1 = std::min(i0 + 1, last);
    const float fx = towards_[static_cast<std::size_t>(x)];
    r[x] = blend[3 * i0] + (blend[3 * i1] - blend[3 * i0]) * fx;
    g[x] = blend[3 * i0 + 1] + (blend[3 * i1 + 1] - blend[3 * i0 + 1]) * fx;
    b[x] = blend[3 * i0 + 2] + (blend[3 * i1 + 2] - blend[3 * i0 + 2]) * fx;
  }
}

}  // namespace keyfade
