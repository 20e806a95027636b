// The entry with several keys and the steps after combine: the same bytes as the steps run one
// by one, into the image or a plane of its own, for any threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "keying/box_feather.h"
#include "keying/disc_min_max.h"
#include "keying/key_pixels.h"
#include "keying/matte_levels.h"
#include "keying/request_keys.h"
#include "keying/unblend.h"

namespace keyfade {
namespace {

constexpr std::int32_t kWidth = 53, kHeight = 29;

// Blobs of green and blue screen around a red subject, with noise, in RGBA.
std::vector<std::uint8_t> Scene(std::uint32_t seed) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth * kHeight * 4));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-12, 12), own(200, 255);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = rgba.data() + (y * kWidth + x) * 4;
      // The subject is a disc of radius 8 about the image's centre (26, 14), and the ring out to
      // radius 10 is close to an even mix of subject and green: (200 + 0) / 2 = 100 in red. That
      // ring is the soft edge the unblend step needs. Columns 45 to 52 are the blue screen.
      const int dx = x - 26, dy = y - 14;
      const int r2 = dx * dx + dy * dy;
      int c[3] = {0, 255, 0};
      if (r2 < 64) {
        c[0] = 200, c[1] = 30, c[2] = 40;
      } else if (r2 < 100) {
        c[0] = 100, c[1] = 140, c[2] = 20;
      } else if (x > 44) {
        c[0] = 20, c[1] = 40, c[2] = 220;
      }
      for (int i = 0; i < 3; ++i)
        p[i] = static_cast<std::uint8_t>(std::clamp(c[i] + noise(random), 0, 255));
      // The image's own alpha varies below full, so a Multiply that ignored it would be noticed.
      p[3] = static_cast<std::uint8_t>(own(random));
    }
  }
  return rgba;
}

KeyRequest TwoKeys() {
  KeyRequest request;
  request.keyCount = 2;
  // The keys are the two screen colours. With invert, a pixel exactly on a key goes from 255 to 0,
  // which removes the screen and keeps the subject.
  request.keys[0] = {0, 255, 0};
  request.keys[1] = {20, 40, 220};
  request.type = KeyType::HsvDifferenceWrapped;
  request.tolerance = 120;
  request.invert = true;
  request.combine = Combine::Multiply;
  return request;
}

std::vector<std::uint8_t> AlphaOf(const KeyRequest& request, std::vector<std::uint8_t>& rgba,
                                  int threads) {
  // The result goes to a plane of its own; rgba is not const because unblending rewrites its
  // colours.
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(kWidth * kHeight));
  KeyPixelsInto(request, PixelImage{rgba.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout},
                AlphaTarget{alpha.data(), kWidth}, threads);
  return alpha;
}

TEST(KeyPixelsSteps, SeveralKeysGiveTheHighestAlpha) {
  std::vector<std::uint8_t> rgba = Scene(1);
  KeyRequest request = TwoKeys();
  // Without invert and with Replace the alpha is the keyed value itself; with invert the merged
  // result would be the lower of the two instead.
  request.invert = false;
  request.combine = Combine::Replace;
  const std::vector<std::uint8_t> both = AlphaOf(request, rgba, 3);
  request.keyCount = 1;
  const std::vector<std::uint8_t> first = AlphaOf(request, rgba, 3);
  // The second key moves to slot 0, since a count of 1 reads the first slot.
  request.keys[0] = request.keys[1];
  const std::vector<std::uint8_t> second = AlphaOf(request, rgba, 3);
  for (std::size_t i = 0; i < both.size(); ++i) {
    ASSERT_EQ(both[i], std::max(first[i], second[i])) << i;
  }
}

TEST(KeyPixelsSteps, RefinementIsTheStepsInTheirOrder) {
  KeyRequest request = TwoKeys();
  // Replaced rather than multiplied, so that the subject is solid inside and unblend has an
  // interior to take the edges' colour from.
  request.combine = Combine::Replace;
  std::vector<std::uint8_t> plain = Scene(2);
  ChannelPlane matte(kWidth, kHeight);
  {
    std::vector<std::uint8_t> combined = AlphaOf(request, plain, 1);
    std::memcpy(matte.data(), combined.data(), combined.size());
  }
  request.unblend = 3;
  request.levelsBlack = 20;
  request.levelsWhite = 230;
  request.grow = 2;
  request.choke = 4;
  request.feather = 2;
  ChannelPlane spare(kWidth, kHeight);
  Unblend(PixelImage{plain.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout}, matte, spare, 3,
          RequestKeysOf(request, request.tolerance), 1);
  ApplyLevels(matte, 20, 230, 1);
  DiscMax(matte, spare, 2, 1);
  DiscMin(spare, matte, 4, 1);
  Feather(matte, 2, 1);
  ASSERT_NE(plain, Scene(2)) << "the fixture has an edge to unblend";

  for (const int threads : {1, 4, 16}) {
    std::vector<std::uint8_t> into = Scene(2);
    const std::vector<std::uint8_t> alpha = AlphaOf(request, into, threads);
    EXPECT_EQ(std::memcmp(alpha.data(), matte.data(), alpha.size()), 0) << threads;
    EXPECT_EQ(into, plain) << "unblended colours, threads " << threads;

    // Into the image's own alpha bytes: the same colours and alphas.
    std::vector<std::uint8_t> inPlace = Scene(2);
    KeyPixels(request, PixelImage{inPlace.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout},
              threads);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      ASSERT_EQ(inPlace[i * 4 + 3], alpha[i]) << i;
      ASSERT_EQ(std::memcmp(inPlace.data() + i * 4, plain.data() + i * 4, 3), 0) << i;
    }
  }
}

TEST(KeyPixelsSteps, OneKeyerServesFramesOfChangingSizes) {
  PixelKeyer keyer;
  KeyRequest request = TwoKeys();
  request.grow = 3;
  request.feather = 1;
  for (const std::int32_t width : {kWidth, 7, kWidth}) {
    std::vector<std::uint8_t> rgba = Scene(3);
    std::vector<std::uint8_t> again = rgba;
    // The stride stays at the full width, so the frame 7 wide is the left edge of the same rows.
    // Going 53, 7, 53 shrinks and then regrows the frame under one keyer, whose output has to
    // match the free function's each time.
    const PixelImage image{rgba.data(), width, kHeight, kWidth * 4, kRgbaLayout};
    keyer.Key(request, image, 2);
    KeyPixels(request, PixelImage{again.data(), width, kHeight, kWidth * 4, kRgbaLayout}, 2);
    EXPECT_EQ(rgba, again) << width;
  }
}

// A plane of the image's width takes the steps in place; whichever plane the last step left
// its result in, one keyer gives the same alphas as the image's own alpha bytes get, call
// after call.
TEST(KeyPixelsSteps, APlaneOfTheImagesWidthHoldsTheResultOfAnyStep) {
  PixelKeyer keyer;
  // Grow or choke alone is one disc filter and both together are two, so the result may end in
  // either plane. Unblend alone runs neither.
  const struct {
    std::int32_t unblend, grow, choke;
  } steps[] = {{0, 2, 0}, {2, 0, 0}, {0, 2, 3}, {1, 0, 2}, {0, 3, 0}};
  for (const auto& step : steps) {
    KeyRequest request = TwoKeys();
    request.unblend = step.unblend;
    request.grow = step.grow;
    request.choke = step.choke;
    std::vector<std::uint8_t> inImage = Scene(4);
    KeyPixels(request, PixelImage{inImage.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout}, 2);
    std::vector<std::uint8_t> rgba = Scene(4);
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(kWidth * kHeight));
    keyer.KeyInto(request, PixelImage{rgba.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout},
                  AlphaTarget{alpha.data(), kWidth}, 2);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      ASSERT_EQ(alpha[i], inImage[i * 4 + 3])
          << i << " unblend " << step.unblend << " grow " << step.grow << " choke " << step.choke;
      ASSERT_EQ(std::memcmp(rgba.data() + i * 4, inImage.data() + i * 4, 3), 0) << i;
    }
  }
}

}  // namespace
}  // namespace keyfade
