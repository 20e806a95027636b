// The keying pass per key type and curve setting, and the baseline, on images of about 2, 12
// and 24 megapixels, on one core and on all cores. The pass is run once before timing, so
// that what it keeps between runs (the hue of every pixel) is already there, as it is for
// every pass after the first in the filter.
//
// Then the entry for interleaved pixels on the same images as RGBA, alpha into the fourth
// byte, against a baseline that reads RGBA and writes its alpha byte: per key type, with
// invert and with combine multiply, and beside it the plain form that splits the whole image
// into planes, keys them with a new pass and combines afterwards. Nothing is kept between
// these runs, as nothing is between the frames of a stream.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/baseline_pass.h"
#include "bench/bench_image.h"
#include "bench/ratio_reporter.h"
#include "keying/alpha_pass.h"
#include "keying/key_pixels.h"

namespace keyfade::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One image at a time, in the order the benchmarks run, so that memory holds one size only.
struct Loaded {
  int megapixels = 0;
  BenchImage image;
  std::unique_ptr<AlphaPass> pass;
  std::vector<std::uint8_t> rgba;  // the same pixels interleaved, made on first use
};

Loaded& ImageOf(int megapixels) {
  static Loaded loaded;
  if (loaded.megapixels != megapixels) {
    loaded.pass.reset();
    loaded.image = MakeBenchImage(megapixels);
    loaded.pass = std::make_unique<AlphaPass>(loaded.image.r, loaded.image.g, loaded.image.b,
                                              loaded.image.maxX, loaded.image.maxY);
    loaded.rgba.clear();
    loaded.megapixels = megapixels;
  }
  return loaded;
}

std::vector<std::uint8_t>& RgbaOf(Loaded& l) {
  if (l.rgba.empty()) {
    const BenchImage& im = l.image;
    l.rgba.resize(im.r.size() * 4);
    for (std::size_t i = 0; i < im.r.size(); ++i) {
      l.rgba[4 * i] = im.r.data()[i];
      l.rgba[4 * i + 1] = im.g.data()[i];
      l.rgba[4 * i + 2] = im.b.data()[i];
      l.rgba[4 * i + 3] = static_cast<std::uint8_t>(i * 7);
    }
  }
  return l.rgba;
}

PixelImage RgbaImage(Loaded& l) {
  return PixelImage{RgbaOf(l).data(), l.image.maxX + 1, l.image.maxY + 1,
                    static_cast<std::ptrdiff_t>(l.image.maxX + 1) * 4, kRgbaLayout};
}

void SetPixelCounters(benchmark::State& state, const BenchImage& image) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(image.a.size()));
}

void Baseline(benchmark::State& state, int megapixels, int threads) {
  Loaded& l = ImageOf(megapixels);
  BaselinePass(l.image.r, l.image.g, l.image.b, l.image.a, threads);
  for (auto _ : state) {
    BaselinePass(l.image.r, l.image.g, l.image.b, l.image.a, threads);
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, l.image);
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Besides its own time, each pass reports "x_paired": its time over that of a baseline run
// just before it in every iteration (outside the timed part), so that a load that comes and
// goes on a shared machine weighs on both alike.
void Pass(benchmark::State& state, KeyType type, bool curve, int megapixels, int threads) {
  Loaded& l = ImageOf(megapixels);
  const PassSettings settings{type, BackdropKey(), 127, curve};
  l.pass->Run(settings, l.image.a, threads);
  double passSeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Clock::time_point before = Clock::now();
    BaselinePass(l.image.r, l.image.g, l.image.b, l.image.a, threads);
    const Clock::time_point between = Clock::now();
    state.ResumeTiming();
    l.pass->Run(settings, l.image.a, threads);
    benchmark::ClobberMemory();
    passSeconds += Seconds(between, Clock::now());
    baselineSeconds += Seconds(before, between);
  }
  SetPixelCounters(state, l.image);
  if (baselineSeconds > 0) state.counters["x_paired"] = passSeconds / baselineSeconds;
}

void InterleavedBaseline(benchmark::State& state, int megapixels, int threads) {
  Loaded& l = ImageOf(megapixels);
  std::vector<std::uint8_t>& rgba = RgbaOf(l);
  InterleavedBaselinePass(rgba.data(), l.image.a.size(), threads);
  for (auto _ : state) {
    InterleavedBaselinePass(rgba.data(), l.image.a.size(), threads);
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, l.image);
}

KeyRequest RequestOf(KeyType type, bool invert, Combine combine) {
  KeyRequest request;
  request.keys[0] = BackdropKey();
  request.type = type;
  request.invert = invert;
  request.combine = combine;
  return request;
}

// One keyer for a stream of frames; its scratch is made in the untimed first run.
void Interleaved(benchmark::State& state, KeyType type, bool invert, Combine combine,
                 int megapixels, int threads) {
  Loaded& l = ImageOf(megapixels);
  const PixelImage image = RgbaImage(l);
  const KeyRequest request = RequestOf(type, invert, combine);
  PixelKeyer keyer;
  keyer.Key(request, image, threads);
  double keySeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Clock::time_point before = Clock::now();
    InterleavedBaselinePass(image.pixels, l.image.a.size(), threads);
    const Clock::time_point between = Clock::now();
    state.ResumeTiming();
    keyer.Key(request, image, threads);
    benchmark::ClobberMemory();
    keySeconds += Seconds(between, Clock::now());
    baselineSeconds += Seconds(before, between);
  }
  SetPixelCounters(state, l.image);
  if (baselineSeconds > 0) state.counters["x_paired"] = keySeconds / baselineSeconds;
}

// The plain form: the whole image split into planes, a new pass over them, then invert and
// combine into the alpha bytes.
void SplitThenPass(benchmark::State& state, KeyType type, bool invert, Combine combine,
                   int megapixels, int threads) {
  Loaded& l = ImageOf(megapixels);
  const PixelImage image = RgbaImage(l);
  const KeyRequest request = RequestOf(type, invert, combine);
  const auto columns = static_cast<std::uint32_t>(image.width),
             rows = static_cast<std::uint32_t>(image.height);
  for (auto _ : state) {
    ChannelPlane r(columns, rows), g(columns, rows), b(columns, rows), keyed(columns, rows);
    const std::size_t n = keyed.size();
#pragma omp parallel for num_threads(threads) schedule(static)
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(n); ++i) {
      r.data()[i] = image.pixels[4 * i];
      g.data()[i] = image.pixels[4 * i + 1];
      b.data()[i] = image.pixels[4 * i + 2];
    }
    AlphaPass pass(r, g, b, image.width - 1, image.height - 1);
    pass.Run(PassSettingsFor(request, request.tolerance, 0), keyed, threads);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(n); ++i) {
      std::uint8_t& alpha = image.pixels[4 * i + 3];
      alpha = CombinedAlpha(keyed.data()[i], alpha, request.invert, request.combine);
    }
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, l.image);
}

void RegisterInterleaved(int megapixels, int threads, const std::string& tail) {
  benchmark::RegisterBenchmark(("Baseline/RGBA/" + tail).c_str(), InterleavedBaseline, megapixels,
                               threads)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  struct Case {
    KeyType type;
    const char* name;
    bool invert;
    Combine combine;
  };
  const Case cases[] = {{KeyType::RgbDifference, "RGB", false, Combine::Replace},
                        {KeyType::HsvDifference, "HSV", false, Combine::Replace},
                        {KeyType::HDifference, "H", false, Combine::Replace},
                        {KeyType::SDifference, "S", false, Combine::Replace},
                        {KeyType::VDifference, "V", false, Combine::Replace},
                        {KeyType::RgbDifference, "RGB/invert", true, Combine::Replace},
                        {KeyType::RgbDifference, "RGB/multiply", false, Combine::Multiply},
                        {KeyType::HsvDifference, "HSV/invert/multiply", true, Combine::Multiply}};
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(("Interleaved/" + std::string(c.name) + "/" + tail).c_str(),
                                 Interleaved, c.type, c.invert, c.combine, megapixels, threads)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const Case& c : {cases[0], cases[1], cases[6]}) {
    benchmark::RegisterBenchmark(("SplitThenPass/" + std::string(c.name) + "/" + tail).c_str(),
                                 SplitThenPass, c.type, c.invert, c.combine, megapixels, threads)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

void RegisterAll() {
  const std::pair<KeyType, const char*> types[] = {{KeyType::RgbDifference, "RGB"},
                                                   {KeyType::HsvDifference, "HSV"},
                                                   {KeyType::HDifference, "H"},
                                                   {KeyType::SDifference, "S"},
                                                   {KeyType::VDifference, "V"}};
  const int allCores = omp_get_num_procs();
  for (int megapixels : {2, 12, 24}) {
    for (int threads : {1, allCores}) {
      const std::string tail =
          "mp:" + std::to_string(megapixels) + "/threads:" + std::to_string(threads);
      benchmark::RegisterBenchmark(("Baseline/" + tail).c_str(), Baseline, megapixels, threads)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      for (const auto& [type, name] : types) {
        for (bool curve : {false, true}) {
          const std::string full =
              std::string("Pass/") + name + "/curve:" + (curve ? "1" : "0") + "/" + tail;
          benchmark::RegisterBenchmark(full.c_str(), Pass, type, curve, megapixels, threads)
              ->UseRealTime()
              ->Unit(benchmark::kMillisecond);
        }
      }
      // After the planar ones: their ratios are to the RGBA baseline, which comes first.
      RegisterInterleaved(megapixels, threads, tail);
    }
  }
}

}  // namespace
}  // namespace keyfade::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  keyfade::bench::RegisterAll();
  keyfade::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
