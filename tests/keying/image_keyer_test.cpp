// The executor against the whole-image entry, byte for byte: a table of requests (pixels that
// stand alone, a halo, the whole image's tolerance), images of odd sizes cut into bands and
// tiles, on the engine's threads and on sleeping ones, into the image or a plane, with the
// tolerance it says it used; and pixels that come in band by band.
#include "keying/image_keyer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "keying/auto_tolerance.h"
#include "keying/band_threads.h"
#include "keying/key_pixels.h"
#include "keying/piece_needs.h"

namespace keyfade {
namespace {

// A red subject on a green screen with a blue patch and soft edges, with noise and an own
// alpha, `bpp` bytes a pixel, rows `stride` bytes apart.
std::vector<std::uint8_t> Scene(std::int32_t width, std::int32_t height, std::int32_t bpp,
                                std::ptrdiff_t stride, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride * height), 0xee);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-10, 10), own(180, 255);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = bytes.data() + y * stride + x * bpp;
      const double dx = x - width * 0.45, dy = y - height * 0.55;
      const double r = std::sqrt(dx * dx + dy * dy) / std::max(1.0, std::min(width, height) * 0.3);
      const double mix = std::clamp((r - 0.8) * 4.0, 0.0, 1.0);  // 0 subject, 1 screen
      int c[3] = {static_cast<int>(210 * (1 - mix)), static_cast<int>(30 + 200 * mix),
                  static_cast<int>(40 * (1 - mix))};
      if (x > width * 3 / 4 && y < height / 3) c[0] = 20, c[1] = 40, c[2] = 220;
      for (int i = 0; i < 3; ++i)
        p[i] = static_cast<std::uint8_t>(std::clamp(c[i] + noise(random), 0, 255));
      if (bpp == 4) p[3] = static_cast<std::uint8_t>(own(random));
    }
  }
  return bytes;
}

struct Named {
  const char* name;
  KeyRequest request;
};

std::vector<Named> Requests() {
  std::vector<Named> requests;
  KeyRequest plain;
  plain.keys[0] = {0, 230, 0};
  plain.tolerance = 150;
  requests.push_back({"each pixel", plain});
  KeyRequest keys = plain;
  keys.keyCount = 2;
  keys.keys[1] = {20, 40, 220};
  keys.type = KeyType::HsvDifference;
  keys.invert = true;
  keys.combine = Combine::Multiply;
  requests.push_back({"each pixel, two keys, multiply", keys});
  KeyRequest levels = plain;
  levels.levelsBlack = 30;
  levels.levelsWhite = 200;
  requests.push_back({"levels alone", levels});
  KeyRequest unblend = plain;
  unblend.invert = true;
  unblend.unblend = 3;
  requests.push_back({"halo: unblend", unblend});
  KeyRequest steps = keys;
  steps.unblend = 2;
  steps.grow = 2;
  steps.choke = 3;
  steps.feather = 2;
  steps.combine = Combine::Min;
  requests.push_back({"halo: every step, min", steps});
  KeyRequest feather = plain;
  feather.feather = 4;
  requests.push_back({"halo: feather", feather});
  KeyRequest chosen = plain;
  chosen.autoTolerance = true;
  chosen.type = KeyType::HDifference;
  requests.push_back({"whole image: auto", chosen});
  KeyRequest chosenSteps = chosen;
  chosenSteps.type = KeyType::RgbDifference;
  chosenSteps.invert = true;
  chosenSteps.unblend = 2;
  chosenSteps.grow = 1;
  requests.push_back({"whole image: auto with unblend and grow", chosenSteps});
  KeyRequest screen;
  screen.screen = true;
  screen.keyCount = 0;  // its colour found from the image
  screen.grow = 1;
  requests.push_back({"whole image: the screen key", screen});
  for (const Named& named : requests) EXPECT_EQ(RequestProblem(named.request), "") << named.name;
  return requests;
}

struct Shape {
  std::int32_t width, height;
};

// Odd sizes: a pixel, a row, a column, bands that do not divide the height, a row wider than
// a piece of the pass, tiles taller than their bands (moved at the image's ends), and narrow
// tall bands.
constexpr Shape kShapes[] = {{1, 1},     {97, 1},     {1, 61},   {301, 211},
                             {17000, 3}, {2000, 150}, {64, 2000}};

TEST(ImageKeyer, GivesTheWholeImagesBytesOnEitherThreadsWithTheToleranceItUsed) {
  // One keyer of each kind for the whole table, as a stream keeps it.
  ImageKeyer engine(KeyThreads::kEngine), sleeping(KeyThreads::kSleeping);
  for (const Shape& shape : kShapes) {
    const std::ptrdiff_t stride = std::ptrdiff_t{shape.width} * 4 + 8;
    const std::ptrdiff_t planeStride = shape.width + 5;
    std::vector<std::uint8_t> scene =
        Scene(shape.width, shape.height, 4, stride, 7u + static_cast<std::uint32_t>(shape.width));
    const PixelImage sceneImage{scene.data(), shape.width, shape.height, stride, kBgraLayout};
    for (const Named& named : Requests()) {
      const std::int32_t tolerance = ToleranceInEffect(named.request, sceneImage);
      for (const bool plane : {false, true}) {
        std::vector<std::uint8_t> expected = scene;
        std::vector<std::uint8_t> expectedPlane(
            static_cast<std::size_t>(planeStride * shape.height), 9);
        const PixelImage wholeImage{expected.data(), shape.width, shape.height, stride,
                                    kBgraLayout};
        if (plane) {
          PixelKeyer().KeyInto(named.request, wholeImage,
                               AlphaTarget{expectedPlane.data(), planeStride});
        } else {
          PixelKeyer().Key(named.request, wholeImage);
        }
        for (ImageKeyer* keyer : {&engine, &sleeping}) {
          for (const int threads : {0, 3}) {
            SCOPED_TRACE(std::string(named.name) + ", " + std::to_string(shape.width) + " x " +
                         std::to_string(shape.height) + ", threads " + std::to_string(threads) +
                         (plane ? ", into a plane" : ", into the image") +
                         (keyer == &sleeping ? ", sleeping threads" : ", engine"));
            std::vector<std::uint8_t> got = scene;
            std::vector<std::uint8_t> gotPlane(expectedPlane.size(), 9);
            const PixelImage image{got.data(), shape.width, shape.height, stride, kBgraLayout};
            const std::int32_t used =
                plane ? keyer->KeyInto(named.request, image,
                                       AlphaTarget{gotPlane.data(), planeStride}, threads)
                      : keyer->Key(named.request, image, threads);
            ASSERT_EQ(got, expected);
            ASSERT_EQ(gotPlane, expectedPlane);
            EXPECT_EQ(used, tolerance);
          }
        }
      }
    }
  }
}

TEST(ImageKeyer, KeysRgbPixelsIntoAPlane) {
  constexpr std::int32_t kWidth = 203, kHeight = 157;
  const std::vector<std::uint8_t> scene = Scene(kWidth, kHeight, 3, kWidth * 3, 3);
  for (const Named& named : Requests()) {
    SCOPED_TRACE(named.name);
    std::vector<std::uint8_t> expected = scene, got = scene;
    std::vector<std::uint8_t> expectedPlane(kWidth * kHeight), gotPlane(kWidth * kHeight);
    PixelKeyer().KeyInto(named.request,
                         PixelImage{expected.data(), kWidth, kHeight, kWidth * 3, kRgbLayout},
                         AlphaTarget{expectedPlane.data(), kWidth});
    ImageKeyer(KeyThreads::kSleeping)
        .KeyInto(named.request, PixelImage{got.data(), kWidth, kHeight, kWidth * 3, kRgbLayout},
                 AlphaTarget{gotPlane.data(), kWidth}, 4);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gotPlane, expectedPlane);
  }
}

// The pixels come in band by band from a source of another layout, keyed where they land or
// through a buffer of the thread's, or all of them first where the request needs it.
TEST(ImageKeyer, KeysPixelsThatComeInBandByBand) {
  constexpr std::int32_t kWidth = 333, kHeight = 1001;  // bands of 196 rows, the last short
  const std::vector<std::uint8_t> source = Scene(kWidth, kHeight, 3, kWidth * 3, 11);
  const auto fill = [&](std::int32_t top, const PixelImage& band) {
    for (std::int32_t y = 0; y < band.height; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const std::uint8_t* from = source.data() + ((top + y) * kWidth + x) * 3;
        std::uint8_t* to = band.pixels + y * band.stride + x * 4;
        std::memcpy(to, from, 3);
        to[3] = 255;
      }
    }
    return true;
  };
  std::vector<std::uint8_t> copied(kWidth * kHeight * 4);
  fill(0, PixelImage{copied.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout});
  for (const KeyThreads mode : {KeyThreads::kEngine, KeyThreads::kSleeping}) {
    ImageKeyer keyer(mode);
    for (const Named& named : Requests()) {
      for (const bool buffered : {false, true}) {
        SCOPED_TRACE(std::string(named.name) + (buffered ? ", buffered" : ""));
        std::vector<std::uint8_t> expected = copied;
        const std::int32_t tolerance = PixelKeyer().Key(
            named.request, PixelImage{expected.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout});
        std::vector<std::uint8_t> got(expected.size(), 1);
        const std::optional<std::int32_t> used = keyer.FillAndKey(
            &named.request, PixelImage{got.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout}, fill,
            buffered, 3);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(used, tolerance);
      }
    }
    // Without a request the bands are only filled; a band that cannot be had keys nothing.
    std::vector<std::uint8_t> got(copied.size(), 1);
    const PixelImage image{got.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout};
    EXPECT_EQ(keyer.FillAndKey(nullptr, image, fill, false, 3), std::nullopt);
    EXPECT_EQ(got, copied);
    const KeyRequest plain = Requests().front().request;
    EXPECT_EQ(
        keyer.FillAndKey(
            &plain, image,
            [&](std::int32_t top, const PixelImage& band) { return top == 0 && fill(top, band); },
            false, 3),
        std::nullopt);
  }
}

TEST(ImageKeyer, RefusesWhatTheEntryRefuses) {
  std::vector<std::uint8_t> pixels(64);
  KeyRequest bad;
  bad.tolerance = 0;
  for (const KeyThreads mode : {KeyThreads::kEngine, KeyThreads::kSleeping}) {
    ImageKeyer keyer(mode);
    EXPECT_THROW(keyer.Key(bad, PixelImage{pixels.data(), 4, 4, 16, kRgbaLayout}, 2),
                 std::invalid_argument);
    EXPECT_THROW(keyer.Key(KeyRequest{}, PixelImage{pixels.data(), 4, 4, 12, kRgbaLayout}, 2),
                 std::invalid_argument);
    EXPECT_THROW(keyer.Key(KeyRequest{}, PixelImage{pixels.data(), 4, 4, 12, kRgbLayout}, 2),
                 std::invalid_argument);
    EXPECT_EQ(keyer.Key(KeyRequest{}, PixelImage{nullptr, 0, 0, 0, kRgbaLayout}, 2),
              KeyRequest{}.tolerance);
  }
}

TEST(PieceNeeds, SaysWhatAPieceNeeds) {
  KeyRequest request;
  EXPECT_EQ(NeedsOf(request).need, PieceNeed::kEachPixel);
  request.levelsBlack = 10;
  EXPECT_EQ(NeedsOf(request).need, PieceNeed::kEachPixel);
  request.invert = true;
  request.unblend = 2;
  request.feather = 1;
  EXPECT_EQ(NeedsOf(request).need, PieceNeed::kHalo);
  EXPECT_EQ(NeedsOf(request).halo, HaloOf(request));
  request.autoTolerance = true;
  EXPECT_EQ(NeedsOf(request).need, PieceNeed::kWholeImage);
  EXPECT_TRUE(NeedsOf(request).toleranceOnly);
  EXPECT_EQ(NeedsOf(request).halo, HaloOf(request));
  KeyRequest screen;
  screen.screen = true;
  EXPECT_EQ(NeedsOf(screen).need, PieceNeed::kWholeImage);
  EXPECT_FALSE(NeedsOf(screen).toleranceOnly);
}

TEST(BandThreads, RunsEveryJobOnceAndSaysWhatFailed) {
  BandThreads threads;
  for (const int count : {1, 5, 1000}) {
    for (const bool oneEach : {false, true}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::vector<std::atomic<int>> slots(4);
      threads.Run(count, 4, oneEach, [&](std::size_t slot, std::int64_t index) {
        ++runs[static_cast<std::size_t>(index)];
        ++slots[slot];
      });
      for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
      // With oneEach, every slot that has an index of its own meets one.
      if (oneEach) {
        for (int s = 0; s < std::min(count, 4); ++s)
          EXPECT_GE(slots[static_cast<std::size_t>(s)].load(), 1);
      }
    }
  }
  std::atomic<int> runs = 0;
  EXPECT_THROW(threads.Run(50, 3, false,
                           [&](std::size_t, std::int64_t index) {
                             ++runs;
                             if (index == 7) throw std::runtime_error("seven");
                           }),
               std::runtime_error);
  EXPECT_EQ(runs.load(), 50);
}

}  // namespace
}  // namespace keyfade
