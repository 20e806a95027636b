// The screen key: its colour found from small fixtures, the plate under a subject on a lit
// gradient, unmixing that gives the pixel back over the plate, spill, and the whole key on a
// soft disc over an uneven, noisy green, on warm soft edges and rims of the screen's hue
// over a pure green, on a subject of the screen's hue within an uneven green's light and on
// its darker rim beside a shadow, the same for any thread count; the warmth's window mean and
// where the core finds clear screen near.
#include "keying/screen_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "keying/disc_min_max.h"
#include "keying/image_keyer.h"
#include "keying/key_pixels.h"
#include "keying/screen_colour.h"
#include "keying/screen_core.h"
#include "keying/screen_plate.h"
#include "keying/screen_warmth.h"
#include "keying/spill.h"
#include "keying/unmix.h"

namespace keyfade {
namespace {

struct Rgb {
  int r, g, b;
};

struct Picture {
  int width, height;
  std::vector<std::uint8_t> rgba;
  Picture(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 255) {}
  std::uint8_t* at(int x, int y) {
    return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
  }
  void Set(int x, int y, Rgb c) {
    std::uint8_t* p = at(x, y);
    p[0] = static_cast<std::uint8_t>(c.r);
    p[1] = static_cast<std::uint8_t>(c.g);
    p[2] = static_cast<std::uint8_t>(c.b);
  }
  PixelImage image() {
    return PixelImage{rgba.data(), width, height, std::ptrdiff_t{width} * 4, kRgbaLayout};
  }
};

// A lit green: brighter towards the top left, with a little red and blue that change across.
Rgb LitGreen(int x, int y, int w, int h) {
  return {30 + 40 * x / w, 240 - 50 * y / h, 50 + 30 * y / h};
}

int Byte(double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); }

TEST(ScreenColour, TheBordersCommonestColour) {
  struct Case {
    const char* name;
    Rgb screen;
    bool noise;
    Rgb expected;
    int within;
  } cases[] = {
      {"pure green", {0, 255, 0}, false, {0, 255, 0}, 0},
      {"pure blue", {0, 0, 255}, false, {0, 0, 255}, 0},
      {"chroma green", {40, 177, 64}, false, {40, 177, 64}, 0},
      {"noisy green", {40, 200, 60}, true, {40, 200, 60}, 2},
  };
  for (const Case& c : cases) {
    Picture picture(40, 30);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 2.0);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const double n = c.noise ? noise(random) : 0.0;
        picture.Set(x, y, {Byte(c.screen.r + n), Byte(c.screen.g + n), Byte(c.screen.b + n)});
      }
    }
    // A subject that reaches the bottom edge along a third of it.
    for (int y = 10; y < 30; ++y) {
      for (int x = 5; x < 20; ++x) picture.Set(x, y, {200, 30, 20});
    }
    const KeyColor found = ScreenColourOf(picture.image());
    EXPECT_NEAR(found.red, c.expected.r, c.within) << c.name;
    EXPECT_NEAR(found.green, c.expected.g, c.within) << c.name;
    EXPECT_NEAR(found.blue, c.expected.b, c.within) << c.name;
  }
  EXPECT_EQ(ScreenChannelsOf({0, 255, 0}).screen, 1);
  EXPECT_EQ(ScreenChannelsOf({10, 20, 250}).screen, 2);
  Picture one(1, 1);
  one.Set(0, 0, {1, 2, 3});
  const KeyColor single = ScreenColourOf(one.image());
  EXPECT_EQ(single.red * 65536 + single.green * 256 + single.blue, 0x010203);
}

TEST(ScreenPlate, FollowsTheGradientUnderASubject) {
  const int w = 200, h = 160;
  Picture picture(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) picture.Set(x, y, LitGreen(x, y, w, h));
  }
  // An opaque subject, some of it green, over the middle.
  for (int y = 40; y < 120; ++y) {
    for (int x = 50; x < 150; ++x) picture.Set(x, y, x < 100 ? Rgb{200, 40, 30} : Rgb{60, 170, 70});
  }
  ScreenPlate plate;
  plate.Build(picture.image(), ScreenColourOf(picture.image()));
  std::vector<float> blend(3 * static_cast<std::size_t>(plate.columns())), r(w), g(w), b(w);
  for (int y : {0, 45, 80, 115, h - 1}) {
    plate.Row(y, blend.data(), r.data(), g.data(), b.data());
    for (int x : {0, 60, 100, 140, w - 1}) {
      const Rgb truth = LitGreen(x, y, w, h);
      EXPECT_NEAR(r[x], truth.r, 16) << x << "," << y;
      EXPECT_NEAR(g[x], truth.g, 16) << x << "," << y;
      EXPECT_NEAR(b[x], truth.b, 16) << x << "," << y;
    }
  }
}

// One row of pixels of every opacity, 0 and 255 among them, unmixed in blocks: each partly
// transparent pixel gives itself back over the plate, and the others keep their colour.
// Under a subject that covers most of the frame, the plate follows a steep light that falls from
// top to bottom (the screen's green by 120), which only the ring's sides show, and its fill
// follows the gradient rather than stepping at coarse blocks.
TEST(ScreenPlate, FillsAWideSubjectAlongTheLight) {
  const int w = 320, h = 256;
  auto screen = [&](int x, int y) {
    return Rgb{40 + 30 * x / w, 250 - 120 * y / h, 60 + 20 * x / w};
  };
  Picture picture(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool subject = x >= 24 && x < w - 24 && y >= 24 && y < h - 24;
      picture.Set(x, y, subject ? Rgb{200, 40, 30} : screen(x, y));
    }
  }
  ScreenPlate plate;
  plate.Build(picture.image(), ScreenColourOf(picture.image()));
  std::vector<float> blend(3 * static_cast<std::size_t>(plate.columns())), r(w), g(w), b(w);
  double error = 0, most = 0;
  int n = 0;
  for (int y = 24; y < h - 24; ++y) {
    plate.Row(y, blend.data(), r.data(), g.data(), b.data());
    for (int x = 24; x < w - 24; ++x) {
      const Rgb truth = screen(x, y);
      const double off = std::max(
          {std::fabs(r[x] - truth.r), std::fabs(g[x] - truth.g), std::fabs(b[x] - truth.b)});
      error += off;
      most = std::max(most, off);
      ++n;
    }
  }
  EXPECT_LE(error / n, 6.0);
  EXPECT_LE(most, 14.0);
}

TEST(Unmix, GivesThePixelBackOverThePlate) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255), opacity(0, 255), run(0, 40);
  std::uniform_real_distribution<float> plateByte(0.0f, 255.0f);
  const std::size_t n = 20011;
  std::vector<std::uint8_t> c[3], alpha(n), changed(n, 9);
  std::vector<float> p[3];
  for (int k = 0; k < 3; ++k) c[k].resize(n), p[k].resize(n);
  for (std::size_t x = 0; x < n; ++x) {
    // Runs of solid and clear pixels between soft ones, as an edge gives them.
    const int a = x % 97 < 40 ? (run(random) < 20 ? 0 : 255) : opacity(random);
    alpha[x] = static_cast<std::uint8_t>(a);
    for (int k = 0; k < 3; ++k) {
      p[k][x] = plateByte(random);
      c[k][x] = static_cast<std::uint8_t>(Byte((byte(random) * a + p[k][x] * (255 - a)) / 255.0));
    }
  }
  const std::vector<std::uint8_t> given[3] = {c[0], c[1], c[2]};
  std::uint8_t* const planes[3] = {c[0].data(), c[1].data(), c[2].data()};
  const float* const platePlanes[3] = {p[0].data(), p[1].data(), p[2].data()};
  UnmixRow(planes, platePlanes, alpha.data(), changed.data(), n);
  for (std::size_t x = 0; x < n; ++x) {
    const int a = alpha[x];
    const bool soft = a != 0 && a != 255;
    ASSERT_EQ(changed[x], soft ? 1 : 0) << x;
    for (int k = 0; k < 3; ++k) {
      if (!soft) {
        ASSERT_EQ(c[k][x], given[k][x]) << x;
        continue;
      }
      ASSERT_EQ(c[k][x], UnmixedChannel(given[k][x], p[k][x], alpha[x])) << x;
      // Composited again over the plate, the unmixed colour gives the pixel back.
      EXPECT_NEAR((c[k][x] * a + p[k][x] * (255 - a)) / 255.0, given[k][x],
                  0.5 + 0.5 * a / 255.0 + 1e-3)
          << x;
    }
  }
}

TEST(Spill, LimitsTheScreenChannelOfKeptPixels) {
  struct Case {
    Rgb colour;
    int alpha, keep;
    Rgb expected;
  } cases[] = {
      {{100, 180, 90}, 255, 0, {100, 100, 90}},  // green light on a grey subject
      {{100, 180, 90}, 128, 0, {100, 100, 90}},
      {{100, 80, 90}, 255, 0, {100, 80, 90}},  // no excess: unchanged
      {{100, 180, 90}, 0, 0, {100, 180, 90}},  // removed: unchanged
      {{60, 170, 70}, 255, 1, {60, 170, 70}},  // the subject's own green
  };
  for (const Case& c : cases) {
    std::uint8_t r = static_cast<std::uint8_t>(c.colour.r),
                 g = static_cast<std::uint8_t>(c.colour.g),
                 b = static_cast<std::uint8_t>(c.colour.b);
    std::uint8_t* const planes[3] = {&r, &g, &b};
    const std::uint8_t alpha = static_cast<std::uint8_t>(c.alpha),
                       keep = static_cast<std::uint8_t>(c.keep);
    std::uint8_t changed = 0;
    LimitSpill(planes, ScreenChannelsOf({0, 255, 0}), &alpha, &keep, &changed, 1);
    EXPECT_EQ(changed, g != c.colour.g ? 1 : 0);
    EXPECT_EQ((Rgb{r, g, b}).r, c.expected.r);
    EXPECT_EQ(int{g}, c.expected.g);
    EXPECT_EQ(int{b}, c.expected.b);
  }
}

// Subject colour f at `alpha` over screen colour s, exactly: 8-bit, straight alpha, rounded.
Rgb Over(Rgb f, int alpha, Rgb s) {
  auto over = [alpha](int fc, int sc) { return (fc * alpha + sc * (255 - alpha) + 127) / 255; };
  return {over(f.r, s.r), over(f.g, s.g), over(f.b, s.b)};
}

// A soft disc of red and of blue, and thin soft strands, over a lit
// green with noise of sigma 2, composited exactly; the truth's alpha beside it.
struct Shot {
  Picture picture{320, 240};
  std::vector<int> truth = std::vector<int>(320 * 240, 0);
};
Shot SoftDiscOverLitGreen() {
  Shot shot;
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 2.0);
  const int w = 320, h = 240;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb s = LitGreen(x, y, w, h);
      const double screen[3] = {s.r + noise(random), s.g + noise(random), s.b + noise(random)};
      const double d = std::hypot(x - 130.0, y - 120.0);
      double a = std::clamp((70.0 - d) / 5.0, 0.0, 1.0);
      Rgb f = y < 130 ? Rgb{200, 50, 40} : Rgb{70, 80, 200};
      if (x > 230 && x < 300) {  // strands
        a = std::max(0.0, 1.0 - std::fabs(std::fmod(y, 20.0) - 10.0) / 1.5) * 0.8;
        f = {120, 80, 40};
      }
      const int alpha = Byte(a * 255);
      shot.truth[std::size_t(y) * w + std::size_t(x)] = alpha;
      shot.picture.Set(x, y, Over(f, alpha, {Byte(screen[0]), Byte(screen[1]), Byte(screen[2])}));
    }
  }
  return shot;
}

// Over a pure green: on the left a warm disc (red, 176,32,32) with a soft edge 4 pixels wide,
// on the right a solid square of a green near the screen's (51,209,122) with a hard edge.
Shot WarmDiscAndGreenSquare() {
  const int w = 112, h = 64;
  Shot shot{Picture(w, h), std::vector<int>(std::size_t(w) * std::size_t(h), 0)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double r = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0);
      int alpha = Byte(255.0 * std::clamp((20.0 - r) / 4.0, 0.0, 1.0));
      Rgb f{176, 32, 32};
      if (x >= 66 && x < 98 && y >= 16 && y < 48) {
        alpha = 255;
        f = {51, 209, 122};
      }
      shot.truth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = alpha;
      shot.picture.Set(x, y, Over(f, alpha, {0, 255, 0}));
    }
  }
  return shot;
}

// A warm subject's soft edge is as transparent as it truly is (the colour difference alone
// makes it too opaque), and the rim of a subject of the screen's hue is solid.
TEST(ScreenKey, WarmSoftEdgesAndRimsOfTheScreensHue) {
  Shot shot = WarmDiscAndGreenSquare();
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  KeyPixels(request, shot.picture.image());
  double softError = 0, softBias = 0, rimHoles = 0;
  int soft = 0, rim = 0;
  for (int y = 0; y < shot.picture.height; ++y) {
    for (int x = 0; x < shot.picture.width; ++x) {
      const int truth =
          shot.truth[std::size_t(y) * std::size_t(shot.picture.width) + std::size_t(x)];
      const int a = shot.picture.at(x, y)[3];
      if (x < 60 && truth > 0 && truth < 255) {
        softError += std::abs(a - truth);
        softBias += a - truth;
        ++soft;
      }
      const bool onRim =
          x >= 66 && x < 98 && y >= 16 && y < 48 && (x < 70 || x >= 94 || y < 20 || y >= 44);
      if (onRim) {
        rimHoles += 255 - a;
        ++rim;
      }
    }
  }
  EXPECT_LE(softError / soft, 8.0);
  EXPECT_LE(std::abs(softBias / soft), 8.0);
  EXPECT_LE(rimHoles / rim, 2.0);
}

TEST(ScreenKey, CutsASoftSubjectFromAnUnevenNoisyScreen) {
  Shot shot = SoftDiscOverLitGreen();
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  PixelImage image = shot.picture.image();
  KeyPixels(request, image);
  double left = 0, holes = 0;
  int clear = 0, solid = 0;
  for (std::size_t i = 0; i < shot.truth.size(); ++i) {
    const int a = shot.picture.rgba[4 * i + 3];
    if (shot.truth[i] == 0) {
      left += a;
      ++clear;
    }
    if (shot.truth[i] == 255) {
      holes += 255 - a;
      ++solid;
    }
  }
  EXPECT_LE(left / clear, 2.0);
  EXPECT_LE(holes / solid, 2.0);
}

// Where clear screen is near, worked out a row at a time from each row's distances, is the
// disc's largest `clear`, on planes narrower and lower than the disc and on wider ones, with
// clear pixels scattered sparsely and densely, at the core's own clear level and others.
TEST(ScreenCore, NearClearIsTheDiscOfClearPixels) {
  std::mt19937 random(5);
  struct Case {
    std::uint32_t w, h;
    int clear;           // in 1000
    std::uint8_t level;  // the clear level
    bool justAbove;      // the other pixels lie just above it
  };
  for (const Case c : {Case{1, 1, 500, kCoreClear, false}, Case{7, 3, 100, kCoreClear, false},
                       Case{3, 12, 100, kCoreClear, false}, Case{11, 11, 10, kCoreClear, false},
                       Case{64, 40, 5, kCoreClear, false}, Case{129, 33, 200, kCoreClear, false},
                       Case{50, 50, 0, kCoreClear, false}, Case{40, 9, 1000, kCoreClear, false},
                       Case{200, 30, 997, kCoreClear, false}, Case{64, 20, 20, 1, true},
                       Case{64, 40, 20, 12, true}, Case{129, 33, 200, 1, false}}) {
    ChannelPlane alpha(c.w, c.h), clear(c.w, c.h), disc(c.w, c.h), distance(c.w, c.h);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      // Clear pixels of every alpha up to the level, the others above it.
      const int above = c.justAbove ? 1 + int(random() % 3) : 1 + int(random() % 250);
      alpha.data()[i] = int(random() % 1000) < c.clear
                            ? std::uint8_t(random() % (c.level + 1))
                            : std::uint8_t(std::min(255, c.level + above));
    }
    for (std::uint32_t y = 0; y < c.h; ++y) {
      ClearScreenRow(alpha.data() + y * c.w, c.level, clear.data() + y * c.w, c.w);
      ClearDistanceRow(alpha.data() + y * c.w, c.level, distance.data() + y * c.w, c.w);
    }
    DiscMax(clear, disc, kCoreReach, 1);
    std::vector<std::uint8_t> near(c.w);
    for (std::int64_t y = 0; y < c.h; ++y) {
      const std::uint8_t* around[2 * kCoreReach + 1];
      for (int dy = -kCoreReach; dy <= kCoreReach; ++dy) {
        const std::int64_t j = y + dy;
        around[dy + kCoreReach] = j < 0 || j >= c.h ? nullptr : distance.data() + j * c.w;
      }
      NearClearRow(around, near.data(), c.w);
      ASSERT_TRUE(std::equal(near.begin(), near.end(), disc.data() + y * c.w))
          << c.w << "x" << c.h << " row " << y;
    }
  }
}

// Two solid shades side by side over a pure screen, each with a soft edge two pixels wide on
// its outer side: nearer each edge than the reach of the subject's warmth lie samples of both.
struct TwoShades {
  const char* what;
  Rgb screen, left, right;
};
Shot TwoShadesOver(const TwoShades& c) {
  const int w = 64, h = 40;
  Shot shot{Picture(w, h), std::vector<int>(std::size_t(w) * std::size_t(h), 0)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int alpha = 0;
      Rgb f = c.left;
      if (y >= 8 && y < 32) {
        if (x >= 16 && x < 24) alpha = 255;
        if (x == 15) alpha = 170;
        if (x == 14) alpha = 85;
        if (x >= 24 && x < 28) f = c.right, alpha = 255;
        if (x == 28) f = c.right, alpha = 170;
        if (x == 29) f = c.right, alpha = 85;
      }
      shot.truth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = alpha;
      shot.picture.Set(x, y, Over(f, alpha, c.screen));
    }
  }
  return shot;
}
const TwoShades kTwoShades[] = {
    {"hair of two shades over blue", {0, 0, 255}, {64, 41, 26}, {199, 168, 110}},
    {"red and black text over green", {0, 255, 0}, {0, 0, 0}, {255, 0, 0}},
    {"orange beside white over blue", {0, 0, 255}, {255, 255, 255}, {230, 120, 20}},
    // The screen's green is high: a soft edge's larger other channel is green, the fur's red.
    {"fur of two shades over a sky blue", {0, 180, 255}, {150, 90, 50}, {220, 170, 120}},
    {"fur of two shades over a deep blue", {20, 40, 220}, {110, 60, 30}, {200, 150, 100}},
};
Shot HairOfTwoShades() { return TwoShadesOver(kTwoShades[0]); }

// A soft edge is keyed against the subject colour it shows (the farthest sample on its own ray
// from the screen), not a mean of every shade near it, which makes one shade's edge too opaque
// and the other's too transparent.
TEST(ScreenKey, SoftEdgesOfTwoShadesOverAPureScreen) {
  for (const TwoShades& c : kTwoShades) {
    SCOPED_TRACE(c.what);
    Shot shot = TwoShadesOver(c);
    KeyRequest request;
    request.screen = true;
    request.keyCount = 0;
    KeyPixels(request, shot.picture.image());
    int worst = 0;
    for (int y = 8; y < 32; ++y) {
      for (int x : {14, 15, 28, 29}) {
        const int truth = shot.truth[std::size_t(y) * 64 + std::size_t(x)];
        worst = std::max(worst, std::abs(shot.picture.at(x, y)[3] - truth));
      }
    }
    EXPECT_LE(worst, 2);
  }
}

// The warmth is the rounded mean of the samples in the square around each pixel, for planes
// narrower and lower than the square, with no samples, sparse clusters and dense ones, on one
// thread, several, and the executor's sleeping threads, with scratch kept from a larger plane.
TEST(ScreenWarmth, TheMeanOfTheSamplesInTheSquare) {
  std::mt19937 random(26);
  WarmthScratch scratch;
  BandThreads pool;
  const RowRunner sleeping(pool);
  struct Case {
    std::uint32_t w, h;
    int density;  // in 1000, 0 for none
  };
  for (const Case c : {Case{301, 97, 20}, Case{1, 1, 1000}, Case{5, 40, 300}, Case{40, 5, 300},
                       Case{17, 17, 1000}, Case{200, 150, 0}, Case{90, 600, 3}}) {
    ChannelPlane samples(c.w, c.h), warmth(c.w, c.h);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const bool near = (i % c.w) > c.w / 3 && (i % c.w) < c.w / 2;  // a denser column band
      const bool sample = int(random() % 1000) < (near ? c.density * 3 : c.density);
      samples.data()[i] = std::uint8_t(sample ? 1 + random() % 255 : 0);
    }
    const int reach = kWarmthReach;
    std::vector<std::uint8_t> expected(samples.size());
    for (int y = 0; y < int(c.h); ++y) {
      for (int x = 0; x < int(c.w); ++x) {
        int sum = 0, count = 0;
        for (int j = std::max(0, y - reach); j <= std::min(int(c.h) - 1, y + reach); ++j) {
          for (int i = std::max(0, x - reach); i <= std::min(int(c.w) - 1, x + reach); ++i) {
            const int v = samples.data()[std::size_t(j) * c.w + std::size_t(i)];
            if (v > 0) sum += v - 1, ++count;
          }
        }
        expected[std::size_t(y) * c.w + std::size_t(x)] =
            std::uint8_t(count == 0 ? 0 : (2 * sum + count) / (2 * count));
      }
    }
    for (int threads : {1, 4}) {
      for (const RowRunner& runner : {RowRunner(), sleeping}) {
        std::fill(warmth.data(), warmth.data() + warmth.size(), std::uint8_t{77});
        WarmthOf(samples, warmth, scratch, threads, runner);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), warmth.data()))
            << c.w << "x" << c.h << " density " << c.density << " threads " << threads;
      }
    }
  }
}

// Three square patches over a green lit unevenly (every channel raised or lowered alike, as the
// light does, by up to 25) with noise of sigma 2: a solid green of the screen's hue whose
// excess, 87, lies below the screen's 105 (a colour-difference key reads it as mostly screen),
// grey smoke and a shadow at 35 %, which are blends of the screen and must stay so.
struct Patch {
  const char* name;
  Rgb colour;
  int alpha;
  bool ofTheScreensHue;
  double within;  // the mean error of its alpha; the blends' is the matte's floor at mid alpha
};
constexpr Patch kHuePatches[] = {
    {"green of the screen's hue", {51, 209, 122}, 255, true, 6.0},
    {"grey smoke", {200, 200, 200}, 90, false, 20.0},
    {"shadow", {0, 0, 0}, 90, false, 20.0},
};
constexpr int kPatchTop = 28, kPatchSide = 40;
int PatchLeft(std::size_t i) { return 20 + 80 * static_cast<int>(i); }

Shot PatchesOverAnUnevenGreen() {
  const int w = 240, h = 96;
  Shot shot{Picture(w, h), std::vector<int>(std::size_t(w) * std::size_t(h), 0)};
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0.0, 2.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double light = 25.0 * (1.0 - double(x) / w - double(y) / h);
      const int screen[3] = {Byte(60 + light + noise(random)), Byte(180 + light + noise(random)),
                             Byte(75 + light + noise(random))};
      int alpha = 0;
      Rgb f{};
      for (std::size_t i = 0; i < std::size(kHuePatches); ++i) {
        if (x >= PatchLeft(i) && x < PatchLeft(i) + kPatchSide && y >= kPatchTop &&
            y < kPatchTop + kPatchSide) {
          alpha = kHuePatches[i].alpha;
          f = kHuePatches[i].colour;
        }
      }
      shot.truth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = alpha;
      shot.picture.Set(x, y, Over(f, alpha, {screen[0], screen[1], screen[2]}));
    }
  }
  return shot;
}

// The plate marks where a subject of the screen's hue is, and only there; the key holds that
// subject solid, to its rim, and keeps the smoke and the shadow as see-through as they are.
TEST(ScreenKey, SubjectsOfTheScreensHueWithinTheLight) {
  Shot shot = PatchesOverAnUnevenGreen();
  const int w = shot.picture.width;
  ScreenPlate plate;
  plate.Build(shot.picture.image(), ScreenColourOf(shot.picture.image()));
  EXPECT_TRUE(plate.holdsScreenHue());
  std::vector<std::uint8_t> near(static_cast<std::size_t>(w));
  plate.ScreenHueRow(kPatchTop + kPatchSide / 2, near.data());
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  KeyPixels(request, shot.picture.image());
  for (std::size_t i = 0; i < std::size(kHuePatches); ++i) {
    const Patch& patch = kHuePatches[i];
    EXPECT_EQ(near[static_cast<std::size_t>(PatchLeft(i) + kPatchSide / 2)] != 0,
              patch.ofTheScreensHue)
        << patch.name;
    double error = 0;
    int n = 0;
    for (int y = kPatchTop; y < kPatchTop + kPatchSide; ++y) {
      for (int x = PatchLeft(i); x < PatchLeft(i) + kPatchSide; ++x) {
        error += std::abs(shot.picture.at(x, y)[3] - patch.alpha);
        ++n;
      }
    }
    EXPECT_LE(error / n, patch.within) << patch.name;
  }
}

// A bar of that green across a green whose light rises from 0.7 to 1.3 of its colour, left to
// right (every channel scaled alike), with noise of sigma 2: where the screen is bright, the bar's
// colour is a blend of the screen and a colour of no screen excess, and only the dim part
// shows that it is the subject's own.
Shot HueBarAcrossARisingLight() {
  const int w = 320, h = 96;
  Shot shot{Picture(w, h), std::vector<int>(std::size_t(w) * std::size_t(h), 0)};
  std::mt19937 random(9);
  std::normal_distribution<double> noise(0.0, 2.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double light = 0.7 + 0.6 * x / w;
      Rgb c{Byte(60 * light + noise(random)), Byte(180 * light + noise(random)),
            Byte(75 * light + noise(random))};
      const bool bar = x >= 24 && x < w - 24 && y >= 28 && y < 68;
      if (bar) c = {51, 209, 122};
      shot.truth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = bar ? 255 : 0;
      shot.picture.Set(x, y, c);
    }
  }
  return shot;
}

// Far from clear screen the whole bar is solid, in the bright part too; its rim within the
// core's reach of clear screen is the matte's.
TEST(ScreenKey, ASubjectOfTheScreensHueAcrossARisingLight) {
  Shot shot = HueBarAcrossARisingLight();
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  KeyPixels(request, shot.picture.image());
  double holes = 0, left = 0;
  int inside = 0, clear = 0;
  for (int y = 0; y < shot.picture.height; ++y) {
    for (int x = 0; x < shot.picture.width; ++x) {
      const int a = shot.picture.at(x, y)[3];
      if (x >= 24 + 6 && x < shot.picture.width - 24 - 6 && y >= 28 + 6 && y < 68 - 6) {
        holes += 255 - a;
        ++inside;
      }
      if (shot.truth[std::size_t(y) * std::size_t(shot.picture.width) + std::size_t(x)] == 0) {
        left += a;
        ++clear;
      }
    }
  }
  EXPECT_LE(holes / inside, 2.0);
  EXPECT_LE(left / clear, 2.0);
}

// Neutral blends over a noisy screen (sigma 4), far from clear screen: a grey veil, and a
// black shadow of nearly half opacity that the core must not take for a solid subject. Both
// lie below the knee of the noise floor, which damps the veil a little.
constexpr Patch kNoisyPatches[] = {
    {"grey veil", {200, 200, 200}, 100, false, 11.0},
    {"shadow", {0, 0, 0}, 115, false, 8.0},
};

Shot PatchesOverANoisyGreen() {
  const int w = 200, h = 96;
  Shot shot{Picture(w, h), std::vector<int>(std::size_t(w) * std::size_t(h), 0)};
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 4.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int screen[3] = {Byte(60 + noise(random)), Byte(180 + noise(random)),
                             Byte(75 + noise(random))};
      int alpha = 0;
      Rgb f{};
      for (std::size_t i = 0; i < std::size(kNoisyPatches); ++i) {
        const int left = 30 + 90 * static_cast<int>(i);
        if (x >= left && x < left + kPatchSide && y >= kPatchTop && y < kPatchTop + kPatchSide) {
          alpha = kNoisyPatches[i].alpha;
          f = kNoisyPatches[i].colour;
        }
      }
      shot.truth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = alpha;
      shot.picture.Set(x, y, Over(f, alpha, {screen[0], screen[1], screen[2]}));
    }
  }
  return shot;
}

// The noise floor takes from a soft pixel far less than a stretch from the floor to 1 would
// (a bias of about -20 on both), and the core leaves a shadow below half opacity as it is;
// the screen's noise still keys away.
TEST(ScreenKey, NeutralBlendsOverANoisyScreenKeepTheirOpacity) {
  Shot shot = PatchesOverANoisyGreen();
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  KeyPixels(request, shot.picture.image());
  for (std::size_t i = 0; i < std::size(kNoisyPatches); ++i) {
    const Patch& patch = kNoisyPatches[i];
    const int left = 30 + 90 * static_cast<int>(i);
    double bias = 0;
    int n = 0;
    for (int y = kPatchTop + 2; y < kPatchTop + kPatchSide - 2; ++y) {
      for (int x = left + 2; x < left + kPatchSide - 2; ++x) {
        bias += shot.picture.at(x, y)[3] - patch.alpha;
        ++n;
      }
    }
    EXPECT_LE(std::abs(bias / n), patch.within) << patch.name;
  }
  double left = 0;
  int clear = 0;
  for (std::size_t i = 0; i < shot.truth.size(); ++i) {
    if (shot.truth[i] != 0) continue;
    left += shot.picture.rgba[4 * i + 3];
    ++clear;
  }
  EXPECT_LE(left / clear, 2.0);
}

// Over the uneven green of the patches above, a solid subject of the screen's hue (51,209,122)
// with a darker rim of its own hue along its foot (38,162,105, 4 rows), which the matte reads
// as a blend of the screen under it, and a black drop shadow of alpha 110 beside it, which is one.
constexpr int kRimLeft = 40, kRimTop = 24, kRimSide = 48, kRimRows = 4, kShadowSide = 16;
Shot DarkRimOverAnUnevenGreen() {
  const int w = 160, h = 96;
  Shot shot{Picture(w, h), std::vector<int>(std::size_t(w) * std::size_t(h), 0)};
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0.0, 2.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double light = 25.0 * (1.0 - double(x) / w - double(y) / h);
      const int screen[3] = {Byte(60 + light + noise(random)), Byte(180 + light + noise(random)),
                             Byte(75 + light + noise(random))};
      int alpha = 0;
      Rgb f{};
      const bool across = y >= kRimTop && y < kRimTop + kRimSide;
      if (across && x >= kRimLeft && x < kRimLeft + kRimSide) {
        alpha = 255;
        f = y >= kRimTop + kRimSide - kRimRows ? Rgb{38, 162, 105} : Rgb{51, 209, 122};
      } else if (across && x >= kRimLeft + kRimSide && x < kRimLeft + kRimSide + kShadowSide) {
        alpha = 110;
      }
      shot.truth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = alpha;
      shot.picture.Set(x, y, Over(f, alpha, {screen[0], screen[1], screen[2]}));
    }
  }
  return shot;
}

// The rim is as solid as the subject, and the shadow beside it, of about the rim's alpha to
// the matte, keeps its own.
TEST(ScreenKey, ADarkRimOfTheScreensHueBesideAShadow) {
  Shot shot = DarkRimOverAnUnevenGreen();
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  KeyPixels(request, shot.picture.image());
  double rimHoles = 0, shadowBias = 0;
  int rim = 0, shadow = 0;
  for (int y = kRimTop; y < kRimTop + kRimSide; ++y) {
    for (int x = kRimLeft; x < kRimLeft + kRimSide + kShadowSide; ++x) {
      const int a = shot.picture.at(x, y)[3];
      if (x < kRimLeft + kRimSide && y >= kRimTop + kRimSide - kRimRows) {
        rimHoles += 255 - a;
        ++rim;
      } else if (x >= kRimLeft + kRimSide + 2 && x < kRimLeft + kRimSide + kShadowSide - 2 &&
                 y >= kRimTop + 2 && y < kRimTop + kRimSide - 2) {
        shadowBias += a - 110;
        ++shadow;
      }
    }
  }
  EXPECT_LE(rimHoles / rim, 2.0);
  EXPECT_LE(std::abs(shadowBias / shadow), 8.0);
}

// Over a lit green with noise of sigma 2, a ball of the screen's hue lit from the top left,
// its shaded side as dark as a shadow of the screen (0.45 of its colour); beside it a black
// shadow of alpha 115 and a grey smoke of alpha 90, blends of the screen that stay soft.
constexpr int kBallX = 56, kBallY = 56, kBallRadius = 36, kBlendLeft = 112, kBlendSide = 40;
constexpr Patch kBesideTheBall[] = {
    {"shadow", {0, 0, 0}, 115, false, 8.0},
    {"grey smoke", {200, 200, 200}, 90, false, 20.0},
};
int BlendTop(std::size_t i) { return 12 + 56 * static_cast<int>(i); }

Shot ShadedBallOverALitGreen() {
  const int w = 192, h = 120;
  Shot shot{Picture(w, h), std::vector<int>(std::size_t(w) * std::size_t(h), 0)};
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 2.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double light = 20.0 * (1.0 - double(x) / w - double(y) / h);
      const double screen[3] = {40 + light + noise(random), 160 + light + noise(random),
                                60 + light + noise(random)};
      const double dx = x + 0.5 - kBallX, dy = y + 0.5 - kBallY;
      double a = std::clamp(kBallRadius + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
      const double shade =
          std::clamp(0.75 - 0.3 * (dx + dy) / (kBallRadius * std::sqrt(2.0)), 0.45, 1.05);
      double f[3] = {120 * shade, 230 * shade, 90 * shade};
      for (std::size_t i = 0; i < std::size(kBesideTheBall); ++i) {
        if (x >= kBlendLeft && x < kBlendLeft + kBlendSide && y >= BlendTop(i) &&
            y < BlendTop(i) + kBlendSide) {
          const Patch& patch = kBesideTheBall[i];
          a = patch.alpha / 255.0;
          f[0] = patch.colour.r;
          f[1] = patch.colour.g;
          f[2] = patch.colour.b;
        }
      }
      shot.truth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = Byte(255 * a);
      shot.picture.Set(x, y,
                       {Byte(f[0] * a + screen[0] * (1 - a)), Byte(f[1] * a + screen[1] * (1 - a)),
                        Byte(f[2] * a + screen[2] * (1 - a))});
    }
  }
  return shot;
}

// Flat neutral blends over a pure screen, a little above the core's level: a black shadow and
// a grey veil, far from clear screen. Being flat, they look like a solid subject of the screen's
// hue to the core's samples, but they only dim or grey the screen, and keep their alpha.
constexpr Patch kFlatBlends[] = {
    {"shadow", {0, 0, 0}, 120, false, 6.0},
    {"grey veil", {200, 200, 200}, 130, false, 6.0},
};

Shot FlatBlendsOver(Rgb screen) {
  const int w = 200, h = 96;
  Shot shot{Picture(w, h), std::vector<int>(std::size_t(w) * std::size_t(h), 0)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int alpha = 0;
      Rgb f{};
      for (std::size_t i = 0; i < std::size(kFlatBlends); ++i) {
        const int left = 30 + 90 * static_cast<int>(i);
        if (x >= left && x < left + kPatchSide && y >= kPatchTop && y < kPatchTop + kPatchSide) {
          alpha = kFlatBlends[i].alpha;
          f = kFlatBlends[i].colour;
        }
      }
      shot.truth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = alpha;
      shot.picture.Set(x, y, Over(f, alpha, screen));
    }
  }
  return shot;
}

// The whole ball is solid, its shaded side too, which per pixel is as much a blend of the screen
// with a dark colour as the shadow is: it is of no blend with a grey, and joined to the ball's
// core. The shadow and the smoke keep their opacity.
TEST(ScreenKey, AShadedBallOfTheScreensHueBesideAShadowAndSmoke) {
  Shot shot = ShadedBallOverALitGreen();
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  KeyPixels(request, shot.picture.image());
  double holes = 0, shadedHoles = 0;
  int inside = 0, shaded = 0;
  for (int y = 0; y < shot.picture.height; ++y) {
    for (int x = 0; x < shot.picture.width; ++x) {
      const double dx = x + 0.5 - kBallX, dy = y + 0.5 - kBallY;
      if (std::hypot(dx, dy) > kBallRadius - 2) continue;
      const int hole = 255 - shot.picture.at(x, y)[3];
      holes += hole;
      ++inside;
      if (dx + dy > kBallRadius * 0.5) {
        shadedHoles += hole;
        ++shaded;
      }
    }
  }
  EXPECT_LE(holes / inside, 2.0);
  EXPECT_LE(shadedHoles / shaded, 2.0);
  for (std::size_t i = 0; i < std::size(kBesideTheBall); ++i) {
    const Patch& patch = kBesideTheBall[i];
    double bias = 0;
    int n = 0;
    for (int y = BlendTop(i) + 2; y < BlendTop(i) + kBlendSide - 2; ++y) {
      for (int x = kBlendLeft + 2; x < kBlendLeft + kBlendSide - 2; ++x) {
        bias += shot.picture.at(x, y)[3] - patch.alpha;
        ++n;
      }
    }
    EXPECT_LE(std::abs(bias / n), patch.within) << patch.name;
  }
}

TEST(ScreenKey, FlatShadowsAndVeilsOverAPureScreenKeepTheirAlpha) {
  for (const Rgb screen : {Rgb{0, 0, 255}, Rgb{0, 255, 0}}) {
    SCOPED_TRACE(screen.b == 255 ? "blue" : "green");
    Shot shot = FlatBlendsOver(screen);
    KeyRequest request;
    request.screen = true;
    request.keyCount = 0;
    KeyPixels(request, shot.picture.image());
    for (std::size_t i = 0; i < std::size(kFlatBlends); ++i) {
      const Patch& patch = kFlatBlends[i];
      const int left = 30 + 90 * static_cast<int>(i);
      double error = 0;
      int n = 0;
      for (int y = kPatchTop; y < kPatchTop + kPatchSide; ++y) {
        for (int x = left; x < left + kPatchSide; ++x) {
          error += std::abs(shot.picture.at(x, y)[3] - patch.alpha);
          ++n;
        }
      }
      EXPECT_LE(error / n, patch.within) << patch.name;
    }
  }
}

class ScreenKeyBytes : public testing::TestWithParam<Shot (*)()> {};

TEST_P(ScreenKeyBytes, TheSameForAnyThreadsAndVectors) {
  const Shot shot = GetParam()();
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  request.choke = 1;
  request.feather = 2;
  std::vector<std::vector<std::uint8_t>> results;
  for (int threads : {1, 3, 0}) {
    for (bool vectorised : {false, true}) {
      Picture picture = shot.picture;
      PixelKeyer keyer;
      keyer.SetVectorised(vectorised);
      keyer.Key(request, picture.image(), threads);
      keyer.Key(request, (picture = shot.picture).image(), threads);  // a second frame
      results.push_back(picture.rgba);
    }
  }
  // On the executor's sleeping threads, whose passes share out the rows, for two frames.
  ImageKeyer sleeping(KeyThreads::kSleeping);
  for (int threads : {3, 0}) {
    Picture picture = shot.picture;
    sleeping.Key(request, picture.image(), threads);
    sleeping.Key(request, (picture = shot.picture).image(), threads);
    results.push_back(picture.rgba);
  }
  for (const auto& r : results) EXPECT_EQ(r, results.front());
  // Into a plane of its own, the same alpha.
  Picture picture = shot.picture;
  std::vector<std::uint8_t> plane(std::size_t(picture.width) * std::size_t(picture.height));
  KeyPixelsInto(request, picture.image(), AlphaTarget{plane.data(), picture.width});
  for (std::size_t i = 0; i < plane.size(); ++i) ASSERT_EQ(plane[i], results.front()[4 * i + 3]);
}
INSTANTIATE_TEST_SUITE_P(Shots, ScreenKeyBytes,
                         testing::Values(&SoftDiscOverLitGreen, &WarmDiscAndGreenSquare,
                                         &HairOfTwoShades, &PatchesOverAnUnevenGreen,
                                         &DarkRimOverAnUnevenGreen, &ShadedBallOverALitGreen));

TEST(ScreenKey, RequestProblems) {
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  EXPECT_EQ(RequestProblem(request), "");
  request.invert = false;
  EXPECT_EQ(RequestProblem(request), "");
  KeyRequest unblend = request;
  unblend.unblend = 3;
  EXPECT_EQ(RequestProblem(unblend),
            "screen measures the screen behind each pixel and takes it out of the edges "
            "itself, so it cannot be given with unblend");
  KeyRequest typed = request;
  typed.type = KeyType::HsvDifference;
  EXPECT_NE(RequestProblem(typed).find("cannot be given with key type"), std::string::npos);
  KeyRequest automatic = request;
  automatic.autoTolerance = true;
  EXPECT_NE(RequestProblem(automatic).find("tolerance chosen automatically"), std::string::npos);
  KeyRequest two = request;
  two.keyCount = 2;
  EXPECT_NE(RequestProblem(two).find("more than one key colour"), std::string::npos);
  KeyRequest none;
  none.keyCount = 0;
  EXPECT_NE(RequestProblem(none), "");
}

}  // namespace
}  // namespace keyfade
