// The fast pass against the plain loop on every colour (or, in sanitizer builds, a fixed
// sample of colours), for every key type against a few keys, at the slider's ends and middle,
// with the curve off and on.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "keying/alpha_pass.h"
#include "keying/key_parameters.h"
#include "tests/keying/plane_views.h"

#ifndef KEYFADE_FULL_SWEEP
#define KEYFADE_FULL_SWEEP 1
#endif

namespace keyfade {
namespace {

// A prime width: rows never line up with a block of the vector kernel, and the planes' total
// ends in a partial block.
constexpr std::uint32_t kColumns = 4093;

const test::ColourPlanes& Planes() {
  static const test::ColourPlanes planes = test::PlanesOfColours(
      KEYFADE_FULL_SWEEP ? test::AllColours() : test::SampleColours(1 << 16, 12345), kColumns);
  return planes;
}

std::string FirstDifferences(const ChannelPlane& expected, const ChannelPlane& actual) {
  const test::ColourPlanes& p = Planes();
  std::ostringstream out;
  std::size_t differences = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected.data()[i] == actual.data()[i]) continue;
    if (++differences <= 5) {
      out << " (" << int{p.r.data()[i]} << "," << int{p.g.data()[i]} << "," << int{p.b.data()[i]}
          << "): " << int{actual.data()[i]} << " not " << int{expected.data()[i]} << ";";
    }
  }
  return std::to_string(differences) + " differences" + out.str();
}

std::string TypeName(const ::testing::TestParamInfo<KeyType>& info) {
  static const char* const kNames[] = {"Rgb", "Hsv", "H", "S", "V"};
  return kNames[static_cast<int>(info.param)];
}

class ColourSweep : public ::testing::TestWithParam<KeyType> {};

TEST_P(ColourSweep, FastPassMatchesPlainLoop) {
  const test::ColourPlanes& p = Planes();
  AlphaPass pass(p.r, p.g, p.b, p.maxX, p.maxY);
  ChannelPlane expected(p.r.columns(), p.r.rows()), actual(p.r.columns(), p.r.rows());
  const KeyColor keys[] = {{0, 0, 0}, {40, 190, 70}, {250, 10, 12}, {128, 128, 128}};
  for (const KeyColor& key : keys) {
    for (std::int32_t slider : {1, 128, 254, 255}) {
      for (bool curve : {false, true}) {
        const PassSettings s{GetParam(), key, ToleranceFactor(slider), curve};
        test::PlainPassInBands(s, p, expected);
        pass.Run(s, actual);
        const bool same = std::memcmp(expected.data(), actual.data(), expected.size()) == 0;
        ASSERT_TRUE(same) << "key " << key.red << "," << key.green << "," << key.blue << " slider "
                          << slider << " curve " << curve << ": "
                          << FirstDifferences(expected, actual);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryType, ColourSweep,
                         ::testing::Values(KeyType::RgbDifference, KeyType::HsvDifference,
                                           KeyType::HDifference, KeyType::SDifference,
                                           KeyType::VDifference),
                         TypeName);

}  // namespace
}  // namespace keyfade
