/*
 * Checks PixelKeyer on interleaved pixels against a reference built from separate planes.
 * RandomSource makes the colours and alphas, Interleaved packs them in a layout, and Expected
 * works out the alphas with BuildAlphaPlane and CombinedAlpha, which are given no layout or
 * stride. The keyer then writes into a plane or into the pixels' own alpha byte, and both must
 * match while the other bytes stay put. StoreAlpha is also driven directly with each pair of
 * alphas, and the last test collects requests, layouts and strides that must throw.
 */
#include "keying/key_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "keying/alpha_combine.h"
#include "keying/avx2_kernel.h"
#include "keying/build_alpha_plane.h"
#include "keying/pixel_pieces.h"

namespace keyfade {
namespace {

constexpr KeyType kTypes[] = {KeyType::RgbDifference, KeyType::HsvDifference, KeyType::HDifference,
                              KeyType::SDifference, KeyType::VDifference};
constexpr Combine kCombines[] = {Combine::Replace, Combine::Multiply, Combine::Min};

struct NamedLayout {
  PixelLayout layout;
  const char* name;
};
// RGB is the one layout here without an alpha byte, marked by a negative offset: its result can go
// into a plane but not in place.
constexpr NamedLayout kLayouts[] = {{kRgbaLayout, "RGBA"},
                                    {kBgraLayout, "BGRA"},
                                    {kArgbLayout, "ARGB"},
                                    {kAbgrLayout, "ABGR"},
                                    {kRgbLayout, "RGB"}};

constexpr KeyColor kKeys[] = {{40, 190, 70}, {200, 30, 40}, {128, 128, 128}};

// Colours and alphas as planes: noise around the keys, so that every band of alpha occurs,
// and some colours from anywhere.
struct Source {
  std::uint32_t columns, rows;
  ChannelPlane r, g, b, a;
};

Source RandomSource(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed) {
  Source s{columns,
           rows,
           ChannelPlane(columns, rows),
           ChannelPlane(columns, rows),
           ChannelPlane(columns, rows),
           ChannelPlane(columns, rows)};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> any(0, 255), spread(-40, 40), which(0, 3);
  for (std::size_t i = 0; i < s.r.size(); ++i) {
    const int w = which(random);
    // Each call draws afresh, so the channels vary independently. When w is 3 the argument is
    // ignored and the channel comes from the whole range.
    const auto near = [&](int c) {
      return static_cast<std::uint8_t>(w == 3 ? any(random)
                                              : std::clamp(c + spread(random), 0, 255));
    };
    const KeyColor& k = kKeys[w % 3];
    s.r.data()[i] = near(k.red);
    s.g.data()[i] = near(k.green);
    s.b.data()[i] = near(k.blue);
    s.a.data()[i] = static_cast<std::uint8_t>(any(random));
  }
  return s;
}

// The source in a layout, with `padding` bytes of noise after each row.
std::vector<std::uint8_t> Interleaved(const Source& s, const PixelLayout& l, std::size_t padding,
                                      std::ptrdiff_t& stride) {
  // The 5 bytes of padding the test asks for give a stride that is no multiple of the pixel size:
  // 100 RGBA pixels take 405 bytes.
  stride = static_cast<std::ptrdiff_t>(s.columns * l.bytesPerPixel + padding);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * s.rows, 0xA5);
  for (std::uint32_t y = 0; y < s.rows; ++y) {
    for (std::uint32_t x = 0; x < s.columns; ++x) {
      std::uint8_t* p = bytes.data() + y * stride + x * l.bytesPerPixel;
      p[l.red] = s.r.at(x, y);
      p[l.green] = s.g.at(x, y);
      p[l.blue] = s.b.at(x, y);
      // A negative offset means there is no such byte, and p[-1] would hit the pixel before.
      if (l.alpha >= 0) p[l.alpha] = s.a.at(x, y);
    }
  }
  return bytes;
}

// The planar reference: each key through the plain loop, the highest alpha, then
// CombinedAlpha with the pixel's own alpha (255 without an alpha byte).
std::vector<std::uint8_t> Expected(const Source& s, const KeyRequest& request, bool ownAlpha) {
  ChannelPlane keyed(s.columns, s.rows), other(s.columns, s.rows);
  const auto maxX = static_cast<std::int32_t>(s.columns) - 1,
             maxY = static_cast<std::int32_t>(s.rows) - 1;
  BuildAlphaPlane(PassSettingsFor(request, request.tolerance, 0), s.r, s.g, s.b, keyed, maxX, maxY);
  for (std::int32_t k = 1; k < request.keyCount; ++k) {
    BuildAlphaPlane(PassSettingsFor(request, request.tolerance, k), s.r, s.g, s.b, other, maxX,
                    maxY);
    // The highest alpha is taken before invert. With 200 and 50 that gives 255 - 200 = 55;
    // inverting each key first would give 55 and 205, and a maximum of 205.
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      keyed.data()[i] = std::max(keyed.data()[i], other.data()[i]);
    }
  }
  std::vector<std::uint8_t> out(keyed.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Pixels without an alpha byte count as opaque: 255 leaves Multiply and Min at the keyed
    // value.
    out[i] = CombinedAlpha(keyed.data()[i], ownAlpha ? s.a.data()[i] : 255, request.invert,
                           request.combine);
  }
  return out;
}

// Every layout, shape, type, curve, key count, invert and combine, into the alpha byte and
// into a padded plane, with the vector path on and off: the plain loop's bytes, and no
// colour byte or padding touched.
TEST(PixelKeyer, EqualsThePlanarPassOnEveryLayout) {
  const std::pair<std::uint32_t, std::uint32_t> shapes[] = {{1, 1},  {7, 3},   {31, 2},
                                                            {33, 2}, {100, 3}, {16385, 2}};
  // One keyer goes through all shapes, types and layouts, so nothing kept from an earlier call may
  // leak into a later one.
  PixelKeyer keyer;
  for (const auto& [columns, rows] : shapes) {
    const Source source = RandomSource(columns, rows, columns * 7 + rows);
    for (KeyType type : kTypes) {
      for (bool curve : {false, true}) {
        for (std::int32_t keyCount : {1, 3}) {
          for (bool invert : {false, true}) {
            for (Combine combine : kCombines) {
              KeyRequest request;
              request.keys = {kKeys[0], kKeys[1], kKeys[2]};
              request.keyCount = keyCount;
              request.type = type;
              request.tolerance = curve ? 200 : 100;
              request.curve = curve;
              request.invert = invert;
              request.combine = combine;
              // Both references depend on the settings but not on the layout, so they are worked
              // out once for the five layouts.
              const std::vector<std::uint8_t> withOwn = Expected(source, request, true);
              const std::vector<std::uint8_t> opaque = Expected(source, request, false);
              for (const NamedLayout& named : kLayouts) {
                const PixelLayout& l = named.layout;
                std::ptrdiff_t stride = 0;
                const std::vector<std::uint8_t> original = Interleaved(source, l, 5, stride);
                for (bool vectorised : {true, false}) {
                  keyer.SetVectorised(vectorised);
                  const std::string where =
                      std::string(named.name) + " " + std::to_string(columns) + "x" +
                      std::to_string(rows) + " type " + std::to_string(static_cast<int>(type)) +
                      " curve " + std::to_string(curve) + " keys " + std::to_string(keyCount) +
                      " invert " + std::to_string(invert) + " combine " +
                      std::to_string(static_cast<int>(combine)) + " vectorised " +
                      std::to_string(keyer.vectorised());
                  const std::vector<std::uint8_t>& expected = l.alpha >= 0 ? withOwn : opaque;
                  // Into a plane with padding of its own.
                  std::vector<std::uint8_t> pixels = original;
                  // The plane's stride is three more than the width and differs from the image's,
                  // so mixing up the two would misplace rows.
                  const std::ptrdiff_t planeStride = columns + 3;
                  std::vector<std::uint8_t> plane(planeStride * rows, 0x5A);
                  keyer.KeyInto(request,
                                PixelImage{pixels.data(), static_cast<std::int32_t>(columns),
                                           static_cast<std::int32_t>(rows), stride, l},
                                AlphaTarget{plane.data(), planeStride}, columns >= 100 ? 3 : 1);
                  // With a plane as target the image must come through unchanged, its own alpha
                  // bytes included, and the in-place run below starts from them.
                  ASSERT_EQ(pixels, original) << where;
                  for (std::uint32_t y = 0; y < rows; ++y) {
                    for (std::uint32_t x = 0; x < columns; ++x) {
                      ASSERT_EQ(plane[y * planeStride + x], expected[y * columns + x])
                          << where << " plane at " << x << "," << y;
                    }
                    // The first byte after each row stands for the padding; a vector store that
                    // ran over the end would land here.
                    ASSERT_EQ(plane[y * planeStride + columns], 0x5A) << where;
                  }
                  if (l.alpha < 0) continue;
                  // Into the pixels' own alpha byte.
                  // All cores for the one shape of several pieces a row, one thread for the rest.
                  keyer.Key(request,
                            PixelImage{pixels.data(), static_cast<std::int32_t>(columns),
                                       static_cast<std::int32_t>(rows), stride, l},
                            columns > 16384 ? 0 : 1);
                  for (std::uint32_t y = 0; y < rows; ++y) {
                    for (std::uint32_t x = 0; x < columns; ++x) {
                      const std::size_t at = y * stride + x * 4;
                      ASSERT_EQ(pixels[at + l.alpha], expected[y * columns + x])
                          << where << " in place at " << x << "," << y;
                      // Putting the old alpha back once it has been checked lets the single
                      // comparison below cover colours and padding together.
                      pixels[at + l.alpha] = original[at + l.alpha];
                    }
                  }
                  ASSERT_EQ(pixels, original) << where << ": a colour or padding byte changed";
                }
              }
            }
          }
        }
      }
    }
  }
}

// Invert and combine on the way into the alpha, for every keyed and own alpha pair.
TEST(PixelKeyer, StoresEveryCombinationOfKeyedAndOwnAlpha) {
  constexpr std::size_t n = 256 * 256;
  std::vector<std::uint8_t> keyed(n);
  // i % 256 is the keyed alpha and i / 256 the pixel's own, so the 65536 pixels hold each pair
  // once: pixel 1000 has keyed 232 and own 3.
  for (std::size_t i = 0; i < n; ++i) keyed[i] = static_cast<std::uint8_t>(i % 256);
  for (const NamedLayout& named : kLayouts) {
    const PixelLayout& l = named.layout;
    std::vector<std::uint8_t> pixels(n * l.bytesPerPixel, 7);
    for (std::size_t i = 0; l.alpha >= 0 && i < n; ++i) {
      pixels[i * 4 + l.alpha] = static_cast<std::uint8_t>(i / 256);
    }
    for (bool vectorised : {true, false}) {
      // Here the flag goes straight to StoreAlpha, so the test asks about the processor first:
      // AVX2 instructions fault on one that lacks them.
      if (vectorised && !Avx2Available()) continue;
      for (bool invert : {false, true}) {
        for (Combine combine : kCombines) {
          for (bool intoPlane : {true, false}) {
            if (!intoPlane && l.alpha < 0) continue;
            // Fresh copies for each round, since an in-place store overwrites the own alpha that
            // the next one combines with.
            std::vector<std::uint8_t> out = pixels, plane(n, 1);
            AlphaStore store{invert, combine, intoPlane ? plane.data() : nullptr};
            StoreAlpha(keyed.data(), out.data(), l, store, n, vectorised);
            for (std::size_t i = 0; i < n; ++i) {
              const std::uint8_t own = l.alpha >= 0 ? static_cast<std::uint8_t>(i / 256) : 255;
              const std::uint8_t got = intoPlane ? plane[i] : out[i * 4 + l.alpha];
              ASSERT_EQ(got, CombinedAlpha(keyed[i], own, invert, combine))
                  << named.name << " keyed " << i % 256 << " own " << int{own} << " invert "
                  << invert << " combine " << static_cast<int>(combine) << " vectorised "
                  << vectorised << " plane " << intoPlane;
            }
          }
        }
      }
    }
  }
}

TEST(PixelKeyer, RefusesABadRequestAndAMissingAlphaByte) {
  std::uint8_t pixels[12] = {};
  KeyRequest request;
  // Tolerance 0 is the one thing wrong in this call; 128 then leaves the later throws down to the
  // image or the target.
  request.tolerance = 0;
  EXPECT_THROW(KeyPixels(request, PixelImage{pixels, 1, 1, 4, kRgbaLayout}), std::invalid_argument);
  request.tolerance = 128;
  // Without a plane the result needs an alpha byte, which RGB lacks. KeyInto accepts the same
  // layout when it is given a plane.
  EXPECT_THROW(KeyPixels(request, PixelImage{pixels, 1, 1, 3, kRgbLayout}), std::invalid_argument);
  // No pixels: nothing to do, and nothing read.
  EXPECT_NO_THROW(KeyPixels(request, PixelImage{nullptr, 0, 5, 0, kRgbaLayout}));
  // Layouts and strides that do not describe the bytes are refused before any is touched.
  const PixelImage bad[] = {
      {pixels, 1, 1, 4, PixelLayout{2, 0, 1, 1, -1}},
      {pixels, 1, 1, 4, PixelLayout{4, 0, 1, 4, 3}},
      {pixels, 1, 1, 4, PixelLayout{4, 0, 0, 2, 3}},
      {pixels, 1, 1, 4, PixelLayout{3, 0, 1, 2, 2}},
      {pixels, 2, 1, 7, kRgbaLayout},
      {nullptr, 1, 1, 4, kRgbaLayout},
  };
  // The cases in order: two colours on one byte of a two-byte pixel, an offset of 4 in a four-byte
  // pixel, two colours on byte 0, alpha on a colour's byte, a stride of 7 where two pixels need 8,
  // and a null pointer with a pixel to read.
  for (const PixelImage& image : bad) {
    EXPECT_THROW(KeyPixels(request, image), std::invalid_argument)
        << image.layout.bytesPerPixel << " " << image.stride;
  }
  // The image itself is in order, with 3 * 3 = 9 bytes a row; the plane's stride of 2 cannot hold
  // three alphas.
  EXPECT_THROW(
      KeyPixelsInto(request, PixelImage{pixels, 3, 1, 9, kRgbLayout}, AlphaTarget{pixels, 2}),
      std::invalid_argument);
}

}  // namespace
}  // namespace keyfade
