// The keying pass per key type and curve setting, and the baseline, on images of about 2, 12
// and 24 megapixels, on one core and on all cores. The pass is run once before timing, so
// that what it keeps between runs (the hue of every pixel) is already there, as it is for
// every pass after the first in the filter.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/baseline_pass.h"
#include "bench/bench_image.h"
#include "bench/ratio_reporter.h"
#include "keying/alpha_pass.h"

namespace keyfade::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One image at a time, in the order the benchmarks run, so that memory holds one size only.
struct Loaded {
  int megapixels = 0;
  BenchImage image;
  std::unique_ptr<AlphaPass> pass;
};

Loaded& ImageOf(int megapixels) {
  static Loaded loaded;
  if (loaded.megapixels != megapixels) {
    loaded.pass.reset();
    loaded.image = MakeBenchImage(megapixels);
    loaded.pass = std::make_unique<AlphaPass>(loaded.image.r, loaded.image.g, loaded.image.b,
                                              loaded.image.maxX, loaded.image.maxY);
    loaded.megapixels = megapixels;
  }
  return loaded;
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
