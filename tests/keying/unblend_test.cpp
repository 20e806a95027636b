// Unblend: the integer steps of one pixel by hand, the whole step against a plain form of its
// definition, and the green fringe of a keyed soft edge composited over blue.
#include "keying/unblend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "keying/disc_min_max.h"
#include "keying/key_pixels.h"
#include "keying/request_keys.h"

namespace keyfade {
namespace {

// Checks a colour-unblending step at three levels: UnblendPixel on single pixels, Unblend on whole
// images, and KeyPixels on a drawn soft edge. The pixel arithmetic is held against
// PlainUnblendPixel, and the image walk against PlainUnblend. PlainUnblend calls UnblendPixel
// itself, so the whole-image test relies on the single-pixel tests to prove that arithmetic. The
// tested and the plain functions write their results in place, so each run needs its own copy of
// the input. RandomFixture repeats its content for a repeated size and seed, which lets separate
// runs be compared byte for byte.
constexpr KeyColor kGreen{0, 255, 0};

struct Rgb {
  int r, g, b;
};

TEST(UnblendPixel, WorkedValues) {
  const Rgb red{200, 0, 0};
  struct Case {
    const char* name;
    Rgb colour;
    KeyColor key;
    int alpha;
    bool interior;  // whether the estimate below is in reach
    Rgb estimate;
    Rgb expectedColour;
    int expectedAlpha;
  } cases[] = {
      // Halfway between green and red: a = 52385 / 105025, 255 a = 127.19; g = 127.
      {"half-blend", {100, 128, 0}, kGreen, 255, true, red, {201, 0, 0}, 127},
      {"alpha-254", {100, 128, 0}, kGreen, 254, true, red, {201, 0, 0}, 127},
      // A1 = 1; no colour in the cube blends with green to it below 127, but unblend never
      // raises the matte's alpha, so the colour is held at the cube's face.
      {"alpha-1", {100, 128, 0}, kGreen, 1, true, red, {255, 0, 0}, 1},
      // A noisy screen pixel a step beyond a key byte at 0 (and at 255), far from a subject:
      // it stays as clear as the matte has it, colour and all.
      {"noise-beyond-the-key", {0, 253, 1}, {1, 254, 1}, 1, false, red, {0, 253, 1}, 1},
      {"alpha-0", {100, 128, 0}, kGreen, 0, true, red, {100, 128, 0}, 0},
      {"the-estimate-itself", {200, 0, 0}, kGreen, 255, true, red, {200, 0, 0}, 255},
      {"the-key-itself", {0, 255, 0}, kGreen, 200, true, red, {0, 255, 0}, 0},
      // No interior in reach: no soft edge of a subject, so it is left alone. An estimate
      // equal to the key: A1 = A, then g and F.
      {"no-interior", {100, 128, 0}, kGreen, 200, false, red, {100, 128, 0}, 200},
      {"estimate-is-key", {100, 128, 0}, kGreen, 200, true, {0, 255, 0}, {128, 93, 0}, 200},
      // 255 a = 7.95 gives 8, but the red channel needs 10: F = 255, 127.5 and 127.5 up.
      {"raised-to-the-cube", {10, 250, 5}, kGreen, 180, true, red, {255, 128, 128}, 10},
      // The key at 255 in every channel, and at 0.
      {"white-key", {128, 128, 128}, {255, 255, 255}, 255, true, {0, 0, 0}, {0, 0, 0}, 127},
      {"black-key", {40, 60, 0}, {0, 0, 0}, 255, true, {80, 120, 0}, {80, 120, 0}, 128},
  };
  for (const Case& c : cases) {
    std::uint8_t colour[3] = {static_cast<std::uint8_t>(c.colour.r),
                              static_cast<std::uint8_t>(c.colour.g),
                              static_cast<std::uint8_t>(c.colour.b)};
    const std::int32_t estimate[3] = {c.estimate.r, c.estimate.g, c.estimate.b};
    const int alpha = UnblendPixel(colour, UnblendKeyOf(c.key), static_cast<std::uint8_t>(c.alpha),
                                   c.interior ? estimate : nullptr);
    EXPECT_EQ(alpha, c.expectedAlpha) << c.name;
    EXPECT_EQ(colour[0], c.expectedColour.r) << c.name;
    EXPECT_EQ(colour[1], c.expectedColour.g) << c.name;
    EXPECT_EQ(colour[2], c.expectedColour.b) << c.name;
  }
}

// The definition in integer divisions, rounding down also below 0.
int PlainUnblendPixel(std::uint8_t colour[3], const KeyColor& keyColour, int alpha,
                      const std::int32_t* estimate, bool* capped = nullptr) {
  if (capped != nullptr) *capped = false;
  const auto floorDivide = [](std::int64_t n, std::int64_t d) {
    return n / d - ((n % d != 0 && n < 0) ? 1 : 0);
  };
  const std::int64_t key[3] = {keyColour.red, keyColour.green, keyColour.blue};
  std::int64_t a1 = alpha;
  if (estimate == nullptr) return alpha;
  {
    std::int64_t dot = 0, square = 0;
    for (int c = 0; c < 3; ++c) {
      dot += (colour[c] - key[c]) * (estimate[c] - key[c]);
      square += (estimate[c] - key[c]) * (estimate[c] - key[c]);
    }
    std::int64_t fromKey = 0;
    for (int c = 0; c < 3; ++c) fromKey += (colour[c] - key[c]) * (colour[c] - key[c]);
    // Off the line through the key and the estimate by more than half the way along it, and
    // by more than 16 levels: s |I - K|^2 - dot^2 is s times the squared distance from it.
    const __int128 off = static_cast<__int128>(fromKey) * square - static_cast<__int128>(dot) * dot;
    const bool offTheLine = 4 * off > static_cast<__int128>(dot) * dot && off > 256 * square;
    if (square != 0) {
      a1 = dot <= 0
               ? 0
               : (dot >= square || offTheLine
                      ? alpha
                      : std::min<std::int64_t>(alpha, floorDivide(510 * dot + square, 2 * square)));
    }
  }
  if (a1 == 0 || a1 == 255) return static_cast<int>(a1);
  std::int64_t g = 0;
  for (int c = 0; c < 3; ++c) {
    if (colour[c] > key[c])
      g = std::max(g, -floorDivide(-255 * (colour[c] - key[c]), 255 - key[c]));
    if (colour[c] < key[c]) g = std::max(g, -floorDivide(-255 * (key[c] - colour[c]), key[c]));
  }
  const std::int64_t blended = std::min<std::int64_t>(alpha, std::max(a1, g));
  if (capped != nullptr) *capped = std::max(a1, g) > alpha;
  for (int c = 0; c < 3; ++c) {
    const std::int64_t f =
        floorDivide(2 * (key[c] * blended + (colour[c] - key[c]) * 255) + blended, 2 * blended);
    colour[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(f, 0, 255));
  }
  return static_cast<int>(blended);
}

// Against the integer divisions on random pixels; composited back over its key, a partly
// transparent result is the pixel it came from, within half a byte before rounding.
TEST(UnblendPixel, MatchesIntegerDivisionsAndCompositesBackOverTheKey) {
  std::mt19937 random(18);
  std::uniform_int_distribution<int> byte(0, 255);
  int partial = 0;
  for (int i = 0; i < 200000; ++i) {
    const KeyColor key{byte(random), byte(random), byte(random)};
    const std::uint8_t original[3] = {static_cast<std::uint8_t>(byte(random)),
                                      static_cast<std::uint8_t>(byte(random)),
                                      static_cast<std::uint8_t>(byte(random))};
    const std::int32_t estimate[3] = {byte(random), byte(random), byte(random)};
    std::uint8_t colour[3] = {original[0], original[1], original[2]};
    std::uint8_t plain[3] = {original[0], original[1], original[2]};
    const auto given = static_cast<std::uint8_t>(byte(random));
    const std::int32_t* reach = i % 7 == 0 ? nullptr : estimate;
    const int alpha = UnblendPixel(colour, UnblendKeyOf(key), given, reach);
    bool capped = false;
    ASSERT_EQ(alpha, PlainUnblendPixel(plain, key, given, reach, &capped)) << i;
    ASSERT_EQ(std::memcmp(colour, plain, 3), 0) << i;
    // Held at the matte's alpha, the colour is the cube's nearest, not the pixel's blend.
    if (alpha == 0 || alpha == 255 || capped || reach == nullptr) continue;
    ++partial;
    const int k[3] = {key.red, key.green, key.blue};
    for (int c = 0; c < 3; ++c) {
      const double over = (colour[c] * alpha + k[c] * (255.0 - alpha)) / 255.0;
      ASSERT_LE(std::abs(over - original[c]), 0.5 + 1e-9)
          << "pixel " << int{original[c]} << " key " << k[c] << " alpha " << alpha;
    }
  }
  EXPECT_GT(partial, 10000);
}

struct Fixture {
  std::vector<std::uint8_t> pixels;  // RGBA, the alpha byte unused
  ChannelPlane matte;
  // Points into the buffer of pixels. Moving a Fixture keeps that buffer, but the image of a copy
  // would still refer to the source's pixels.
  PixelImage image;
};

Fixture RandomFixture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  Fixture f;
  f.pixels.resize(static_cast<std::size_t>(width * height * 4));
  f.matte = ChannelPlane(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 9);
  for (std::size_t i = 0; i < f.matte.size(); ++i) {
    for (int c = 0; c < 3; ++c)
      f.pixels[i * 4 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(byte(random));
    // Kinds 0 and 1 give 0, 2 to 7 give 255, and 8 and 9 a random byte. The large share of 255
    // leaves some solid areas to take estimates from.
    const int k = kind(random);
    f.matte.data()[i] = static_cast<std::uint8_t>(k < 2 ? 0 : (k < 8 ? 255 : byte(random)));
  }
  // Set after the resize, which could otherwise move the buffer and leave this pointer stale.
  f.image = PixelImage{f.pixels.data(), width, height, width * 4, kRgbaLayout};
  return f;
}

// The definition, pixel by pixel, on copies.
void PlainUnblend(Fixture& f, std::int32_t radius, const RequestKeys& keys) {
  const std::uint32_t w = f.matte.columns(), h = f.matte.rows();
  ChannelPlane choked(w, h);
  // Must run before the loop, which overwrites the matte it is computed from.
  DiscMin(f.matte, choked, radius, 1);
  // Averages read this snapshot, so a colour already unblended can't leak into a later estimate.
  const std::vector<std::uint8_t> colours = f.pixels;
  const int reach = 2 * radius;
  for (int y = 0; y < static_cast<int>(h); ++y) {
    for (int x = 0; x < static_cast<int>(w); ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
      // Fully transparent pixels and interior ones, where choked is 255, keep both colour and
      // alpha.
      if (f.matte.data()[at] == 0 || choked.data()[at] == 255) continue;
      std::int64_t n = 0, sum[3] = {0, 0, 0};
      // The samples come from a square of side 4 * radius + 1, cut off at the image edges. Radius
      // 1 gives 5 by 5 pixels, or 3 by 3 in a corner.
      for (int sy = std::max(0, y - reach); sy <= std::min<int>(static_cast<int>(h) - 1, y + reach);
           ++sy) {
        for (int sx = std::max(0, x - reach);
             sx <= std::min<int>(static_cast<int>(w) - 1, x + reach); ++sx) {
          const std::size_t s = static_cast<std::size_t>(sy) * w + static_cast<std::size_t>(sx);
          if (choked.data()[s] != 255) continue;
          ++n;
          for (int c = 0; c < 3; ++c) sum[c] += colours[s * 4 + static_cast<std::size_t>(c)];
        }
      }
      std::int32_t estimate[3];
      for (int c = 0; c < 3; ++c) {
        // The mean rounded half up: a sum of 301 over 2 samples gives 604 / 4 = 151. With no
        // samples the 0 is a filler, as a null estimate is passed on instead.
        estimate[c] = n == 0 ? 0 : static_cast<std::int32_t>((2 * sum[c] + n) / (2 * n));
      }
      std::uint8_t* p = f.pixels.data() + at * 4;
      // The key is picked from the pixel's colour before UnblendPixel replaces it in place.
      const KeyColor key = KeyOfPixel(keys, p[0], p[1], p[2]);
      f.matte.data()[at] =
          UnblendPixel(p, UnblendKeyOf(key), f.matte.data()[at], n == 0 ? nullptr : estimate);
    }
  }
}

TEST(Unblend, MatchesThePlainDefinitionForAnyThreads) {
  KeyRequest request;
  request.keyCount = 2;
  request.keys[0] = kGreen;
  request.keys[1] = {20, 40, 220};
  request.invert = true;
  const struct {
    std::int32_t width, height, radius;
  } shapes[] = {{1, 1, 1}, {30, 1, 2}, {1, 25, 3}, {40, 33, 1}, {41, 37, 4}, {23, 60, 9}};
  // The single key at 0 and 255 in a channel, and inside the range in every channel.
  const KeyColor firsts[] = {kGreen, {200, 90, 30}};
  for (const auto& s : shapes) {
    for (std::int32_t keys = 1; keys <= 3; ++keys) {
      request.keyCount = keys == 3 ? 1 : keys;
      request.keys[0] = firsts[keys == 3 ? 1 : 0];
      const RequestKeys chosen = RequestKeysOf(request, 100);
      Fixture expected = RandomFixture(s.width, s.height, static_cast<std::uint32_t>(s.width));
      PlainUnblend(expected, s.radius, chosen);
      for (const bool vectorised : {false, true}) {
        for (const int threads : {1, 3, 8}) {
          Fixture f = RandomFixture(s.width, s.height, static_cast<std::uint32_t>(s.width));
          ChannelPlane scratch(f.matte.columns(), f.matte.rows());
          Unblend(f.image, f.matte, scratch, s.radius, chosen, threads, vectorised);
          EXPECT_EQ(f.pixels, expected.pixels)
              << s.width << "x" << s.height << " R " << s.radius << " vectorised " << vectorised;
          EXPECT_EQ(std::memcmp(f.matte.data(), expected.matte.data(), f.matte.size()), 0)
              << s.width << "x" << s.height << " R " << s.radius << " keys " << keys
              << " vectorised " << vectorised;
        }
      }
    }
  }
}

TEST(Unblend, ThePixelsKeyIsTheFirstOfTheHighest) {
  KeyRequest request;
  request.keyCount = 3;
  request.keys[0] = {100, 0, 0};
  request.keys[1] = {0, 0, 100};
  request.keys[2] = {0, 0, 110};
  const RequestKeys keys = RequestKeysOf(request, 128);
  const struct {
    Rgb pixel;
    int key;
  } cases[] = {{{50, 0, 50}, 0}, {{0, 0, 101}, 1}, {{0, 0, 105}, 1},
               {{0, 0, 106}, 2}, {{90, 0, 0}, 0},  {{255, 255, 255}, 0}};
  for (const auto& c : cases) {
    const KeyColor k =
        KeyOfPixel(keys, static_cast<std::uint8_t>(c.pixel.r), static_cast<std::uint8_t>(c.pixel.g),
                   static_cast<std::uint8_t>(c.pixel.b));
    const KeyColor& want = request.keys[static_cast<std::size_t>(c.key)];
    EXPECT_TRUE(k.red == want.red && k.green == want.green && k.blue == want.blue)
        << c.pixel.r << "," << c.pixel.g << "," << c.pixel.b;
  }
}

// A red subject meets a green screen across a 6-pixel soft edge, keyed with the green made
// transparent and composited over blue: how far the green rises above the true blend.
int GreenAboveTruth(std::int32_t unblend) {
  const std::int32_t width = 48, height = 5, edge = 20, soft = 6;
  const Rgb subject{200, 30, 40};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
  std::vector<double> opacity(static_cast<std::size_t>(width));
  for (std::int32_t x = 0; x < width; ++x) {
    // Opacity is sampled at pixel centres: 0.917 at x = 20, falling by a sixth per pixel to 0.083
    // at x = 25.
    const double a = x < edge ? 1.0 : (x >= edge + soft ? 0.0 : 1.0 - (x - edge + 0.5) / soft);
    opacity[static_cast<std::size_t>(x)] = a;
    const int blend[3] = {static_cast<int>(subject.r * a + 0.5),
                          static_cast<int>(subject.g * a + 255 * (1 - a) + 0.5),
                          static_cast<int>(subject.b * a + 0.5)};
    for (std::int32_t y = 0; y < height; ++y) {
      std::uint8_t* p = pixels.data() + (y * width + x) * 4;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(blend[c]);
      p[3] = 255;
    }
  }
  KeyRequest request;
  request.keys[0] = kGreen;
  request.invert = true;
  request.unblend = unblend;
  KeyPixels(request, PixelImage{pixels.data(), width, height, width * 4, kRgbaLayout}, 2);
  int worst = 0;
  for (std::int32_t x = 0; x < width; ++x) {
    // Rows are identical, so the middle one stands for them all.
    const std::uint8_t* p = pixels.data() + (2 * width + x) * 4;
    const double over = (p[1] * p[3]) / 255.0;  // blue has no green
    const double truth = subject.g * opacity[static_cast<std::size_t>(x)];
    // Starting from 0, worst records only an excess of green, not a shortage. At x = 22 the blend
    // holds green 124 where the truth is 17.5, so left fully opaque it would count as 107.
    worst = std::max(worst, static_cast<int>(over - truth + 0.5));
  }
  return worst;
}

TEST(Unblend, TakesTheGreenFringeOutOfASoftEdge) {
  const int before = GreenAboveTruth(0);
  const int after = GreenAboveTruth(6);
  RecordProperty("before", before);
  RecordProperty("after", after);
  // Proves that the scene shows a strong fringe without unblending; otherwise the small value
  // after it would mean nothing.
  EXPECT_GT(before, 100);
  EXPECT_LE(after, 10);
}

}  // namespace
}  // namespace keyfade

namespace keyfade {
namespace {

// A noisy green screen around a solid red square, keyed by distance with invert: what unblend
// does to the screen itself, near the square and far from it.
struct NoisyScreen {
  static constexpr int kSide = 96;
  std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(kSide * kSide * 4, 255);
  bool Square(int x, int y) const { return x >= 40 && x < 56 && y >= 40 && y < 56; }
  NoisyScreen(double sigma, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        std::uint8_t* p = &rgba[static_cast<std::size_t>((y * kSide + x) * 4)];
        const int base[3] = {1, 254, 1};
        for (int c = 0; c < 3; ++c) {
          const double v = Square(x, y) ? (c == 0 ? 200 : 30) : base[c] + noise(random);
          p[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
      }
    }
  }
  std::vector<std::uint8_t> Keyed(KeyRequest request) const {
    std::vector<std::uint8_t> out = rgba;
    KeyPixels(request, PixelImage{out.data(), kSide, kSide, kSide * 4, kRgbaLayout}, 1);
    return out;
  }
};

// The faults of unblend on real screens, each a row that failed before it was mended.
TEST(Unblend, LeavesANoisyScreenAsTheMatteHasIt) {
  struct Row {
    const char* fault;
    double sigma;
    int tolerance, unblend;
    int within;  // how close to the subject a pixel may lie and still be measured
  } rows[] = {
      // A pixel a step beyond a key byte at 0 or 255 came back solid (alpha 255).
      {"noise beyond the key's bytes, next to the subject", 1.0, 128, 1, 0},
      {"noise beyond the key's bytes, wide unblend", 2.0, 128, 6, 0},
      // Far from any edge the screen changed: alpha 10 became 38, colours moved far.
      {"the screen far from the subject", 4.0, 200, 6, 30},
  };
  for (const Row& row : rows) {
    const NoisyScreen screen(row.sigma, 5);
    KeyRequest request;
    request.keys[0] = {1, 254, 1};
    request.invert = true;
    request.tolerance = row.tolerance;
    const std::vector<std::uint8_t> plain = screen.Keyed(request);
    request.unblend = row.unblend;
    const std::vector<std::uint8_t> unblended = screen.Keyed(request);
    for (int y = 0; y < NoisyScreen::kSide; ++y) {
      for (int x = 0; x < NoisyScreen::kSide; ++x) {
        const int far = std::max({40 - x, x - 55, 40 - y, y - 55});
        if (far <= row.within) continue;
        const std::size_t i = static_cast<std::size_t>((y * NoisyScreen::kSide + x) * 4);
        ASSERT_LE(unblended[i + 3], plain[i + 3]) << row.fault << " at " << x << "," << y;
        if (row.within > 0) {
          ASSERT_EQ(std::memcmp(&unblended[i], &plain[i], 4), 0)
              << row.fault << " at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace keyfade

namespace keyfade {
namespace {

// A striped subject (dark brown and cream, two pixels each, a tiger's coat) on a green screen, with
// a thin striped tail: the tail is no interior of the matte, and its estimate, the mean of the
// body's interior, is a grey that no stripe is. Its solid stripes stay solid and keep their
// colour (they turned see-through and purple).
TEST(Unblend, LeavesThinSolidStripesSolid) {
  constexpr int kWidth = 90, kHeight = 60;
  std::vector<std::uint8_t> rgba(kWidth * kHeight * 4, 255);
  auto solid = [](int x, int y) {
    return (x >= 10 && x < 50 && y >= 10 && y < 50) || (x >= 50 && x < 80 && y >= 28 && y < 34);
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[static_cast<std::size_t>((y * kWidth + x) * 4)];
      const bool dark = (x / 2) % 2 == 0;
      const std::uint8_t stripe[3] = {static_cast<std::uint8_t>(dark ? 70 : 235),
                                      static_cast<std::uint8_t>(dark ? 45 : 205),
                                      static_cast<std::uint8_t>(dark ? 25 : 160)};
      // A one-pixel soft edge on the body's left: half green, half cream.
      const bool soft = x == 9 && y >= 10 && y < 50;
      const std::uint8_t screen[3] = {0, 255, 0}, edge[3] = {118, 230, 80};
      for (int c = 0; c < 3; ++c) p[c] = solid(x, y) ? stripe[c] : (soft ? edge[c] : screen[c]);
    }
  }
  const std::vector<std::uint8_t> original = rgba;
  KeyRequest request;
  request.keys[0] = {0, 255, 0};
  request.invert = true;
  request.unblend = 6;
  KeyPixels(request, PixelImage{rgba.data(), kWidth, kHeight, kWidth * 4, kRgbaLayout}, 1);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!solid(x, y)) continue;
      const std::size_t i = static_cast<std::size_t>((y * kWidth + x) * 4);
      ASSERT_EQ(rgba[i + 3], 255) << x << "," << y;
      ASSERT_EQ(std::memcmp(&rgba[i], &original[i], 3), 0) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace keyfade
