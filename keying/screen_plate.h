#pragma once
// The screen plate: the screen's own colour behind every pixel, estimated from the pixels that
// are clearly screen and filled in smoothly under the subject, so that a lit gradient, a
// vignette or a dim corner keys as cleanly as a flat screen.
//
// The image is cut into blocks of kPlateBlock x kPlateBlock pixels. A pixel's screen excess is
// its screen channel less the larger of the other two (ScreenChannelsOf). In each block the
// pixels whose excess lies within a margin of the block's largest, and at least half the
// screen colour's own, are its screen; a block with at least kPlateLeast of them takes their
// mean colour. The margin is 1 + 4 sigma, with sigma the median spread of the excess over the
// blocks of the image's outer ring (the screen's noise). Blocks are the screen's only where a
// chain of neighbours leads to them from a block of the outer ring near the screen colour
// (within kPlateSeedReach a channel), each step changing no channel by more than the step
// reach: kPlateStepLeast + sigma + kPlateStepTimes times the median step between neighbouring
// seeds of the ring (how fast the light changes the screen), at most kPlateStepReach. A
// subject of a colour near the screen's, or thin smoke, is not mistaken for it. The other
// blocks are filled by push-pull (each coarser level the mean of its known children, each
// unknown cell the bilinear blend of the four coarser cells around its centre), and a pixel's plate
// colour is the bilinear blend of the four block centres around it (held at the image's edges).
//
// A block holds a subject of the screen's hue (the green parts of an icon on a green screen
// lit so that their green lies within the screen's) where a mean colour of its own can only be
// that over the filled plate there (OnlyOfScreenHue, keying/screen_colour.h, with the noise and
// 1 level as allowance; a mean of at least kPlateLeast pixels is surer than one pixel): the
// mean of a block that no chain reaches, or that of a block's pixels of at least half the
// screen colour's excess that lie below its screen (a subject narrower than a block). Blocks
// joined to such a block by blocks of its colour, within the noise, hold the same subject
// (where a brighter light makes that colour a blend the test allows). The blocks and their
// eight neighbours are near such a subject, and a pixel there of its colour is the subject's.
// Smoke, shadows and warm or neutral subjects are blends the test allows, so they mark no
// block.
//
// Every step is a fixed sequence of single-precision operations, so the plate is the same for
// any thread count.

#include <cstdint>
#include <vector>

#include "keying/key_distance.h"
#include "keying/pixel_image.h"
#include "keying/row_runner.h"
#include "keying/screen_colour.h"

namespace keyfade {

inline constexpr std::int32_t kPlateBlock = 16;
inline constexpr std::int32_t kPlateLeast = 8;
inline constexpr std::int32_t kPlateSeedReach = 64;
inline constexpr std::int32_t kPlateStepReach = 20;
inline constexpr float kPlateStepLeast = 1.0f;
inline constexpr float kPlateStepTimes = 2.0f;

class ScreenPlate {
 public:
  // Estimates the plate of `image` for a screen of colour `screen`; keeps its memory for the
  // next image.
  // `vectorised` allows the AVX2 forms where the processor has them; the plate is the same,
  // and the same on `runner`'s threads.
  void Build(const PixelImage& image, const KeyColor& screen, int threads = 0,
             bool vectorised = false, const RowRunner& runner = RowRunner());

  // The plate's colour at every pixel of row y (0 .. height - 1), into r, g, b[0 .. width - 1];
  // `blend` is room for 3 x columns() floats.
  void Row(std::int32_t y, float* blend, float* r, float* g, float* b) const;
  // The first step of Row alone: the rows of blocks above and below y blended, into `blend`.
  void BlendRow(std::int32_t y, float* blend) const;
  // The plate's colour at pixel x of the row that BlendRow blended, into p[0..2]: the same
  // values Row gives.
  void At(std::int32_t x, const float* blend, float p[3]) const {
    const std::int32_t i0 = left_[static_cast<std::size_t>(x)];
    const std::int32_t i1 = i0 + 1 < columns_ ? i0 + 1 : i0;
    const float fx = towards_[static_cast<std::size_t>(x)];
    for (int k = 0; k < 3; ++k)
      p[k] = blend[3 * i0 + k] + (blend[3 * i1 + k] - blend[3 * i0 + k]) * fx;
  }

  // Whether any block holds a subject of the screen's hue; hueRow[x] for x in 0 .. width - 1 of
  // row y is 1 where pixel x's block is near such a subject, else 0.
  // ScreenHueInRow(y) says whether any pixel of row y is.
  bool holdsScreenHue() const { return holdsScreenHue_; }
  void ScreenHueRow(std::int32_t y, std::uint8_t* hueRow) const;
  // Where pixel x of row y (colours c[0..2][x]) is near such a subject and of its colour,
  // within the noise, hueRow[x] becomes 1; elsewhere it stays as it is.
  void SameSubjectRow(std::int32_t y, const std::uint8_t* const c[3], std::uint8_t* hueRow) const;
  bool ScreenHueInRow(std::int32_t y) const {
    return hueInRow_[static_cast<std::size_t>(y / kPlateBlock)] != 0;
  }

  // The screen's noise: the spread (standard deviation) of the screen excess on clear screen.
  float noise() const { return noise_; }
  // The screen colour's own excess, at least 1.
  std::int32_t excess() const { return excess_; }
  ScreenChannels channels() const { return channels_; }
  // Blocks across and down, and the colour of block (i, j) (red, green, blue).
  std::int32_t columns() const { return columns_; }
  std::int32_t rows() const { return rows_; }
  const float* Block(std::int32_t i, std::int32_t j) const {
    return &colour_[3 * (static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) +
                         static_cast<std::size_t>(i))];
  }

 private:
  void FillUnknown(const KeyColor& screen);
  void FindScreenHue();

  std::int32_t width_ = 0, height_ = 0, columns_ = 0, rows_ = 0, excess_ = 1;
  float noise_ = 0.0f;
  ScreenChannels channels_;
  std::vector<float> colour_;         // 3 a block
  std::vector<std::uint8_t> known_;   // 1 where the block's colour is the screen's own
  std::vector<std::uint8_t> screen_;  // 1 where the block reaches the border's screen
  std::vector<float> own_;            // a known block's own mean colour, 3 a block
  // The mean colour of a block's screen-like pixels below its screen's excess (a subject's,
  // or the screen's blend with one), 3 a block, and 1 where at least kPlateLeast pixels gave it.
  std::vector<float> rest_;
  std::vector<std::uint8_t> restKnown_;
  std::vector<std::uint8_t> hueNear_;   // 1 where the block is near a subject of the screen's hue
  std::vector<std::uint8_t> hueBlock_;  // 1 where it holds one, 2 where one of its colour
  std::vector<float> subject_;          // the colour of the subject it holds, 3 a block
  std::vector<std::int32_t> near_;      // the block near it whose subject's colour counts
  float subjectReach_ = 0.0f;           // how far a pixel of that colour lies from it
  std::vector<std::uint8_t> hueInRow_;  // 1 where a row of blocks holds such a block
  bool holdsScreenHue_ = false;
  std::vector<float> spread_, stepsAcross_, stepsDown_;
  std::vector<std::int32_t> queue_;
  // Push-pull's levels, each coarser one half the size of the one before (rounded up).
  struct Level {
    std::int32_t columns = 0, rows = 0;
    std::vector<float> colour;
    std::vector<std::uint8_t> known;
  };
  std::vector<Level> levels_;
  // One thread's band of block rows: its colours split and their screen excess; each column's
  // largest excess, the least that counts as its block's screen, and its sums.
  struct Band {
    std::vector<std::uint8_t> r, g, b;
    std::vector<std::int16_t> excess, largest, least;
    std::vector<std::int32_t> sums;
  };
  std::vector<Band> bands_;
  // Each column's left block centre and its weight towards the next; where each run of columns
  // between the same two centres starts, and, last, the width.
  std::vector<std::int32_t> left_, runs_;
  std::vector<float> towards_;
};

}  // namespace keyfade
