// The steps after combine and the first-kept histogram on a 24-megapixel image, on all cores,
// beside the plain pass of the same key type and the memory-bound baseline, all in one run:
// every figure also comes out as a multiple of the baseline (x_baseline).

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/baseline_pass.h"
#include "bench/bench_image.h"
#include "bench/ratio_reporter.h"
#include "keying/alpha_pass.h"
#include "keying/box_feather.h"
#include "keying/disc_min_max.h"
#include "keying/image_keyer.h"
#include "keying/key_pixels.h"
#include "keying/request_keys.h"
#include "keying/tolerance_histogram.h"
#include "keying/unblend.h"

namespace keyfade::bench {
namespace {

constexpr int kMegapixels = 24;

// The bench image as planes (for the pass and the baseline) and as interleaved RGBA (for the
// steps that read colours), and its keyed, inverted matte.
struct Scene {
  BenchImage image;
  std::vector<std::uint8_t> rgba;
  // The matte is the input of the steps; work takes their results, and spare is passed to Unblend
  // beside it.
  ChannelPlane matte, spare, work;
  std::unique_ptr<AlphaPass> pass;
  KeyRequest request;

  // A view into rgba, not a copy: a step that writes pixels changes the shared scene. A row is
  // (maxX + 1) * 4 bytes, as maxX is the last column.
  PixelImage Pixels() {
    return PixelImage{rgba.data(), image.maxX + 1, image.maxY + 1, (image.maxX + 1) * 4,
                      kRgbaLayout};
  }
};

// Builds the scene on the first call and hands the same one to every benchmark. The callers fetch
// it before their loops, so building it and its first pass stay out of the timings.
Scene& TheScene() {
  static Scene s = [] {
    Scene scene;
    scene.image = MakeBenchImage(kMegapixels);
    const std::size_t pixels = scene.image.r.size();
    scene.rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      scene.rgba[i * 4] = scene.image.r.data()[i];
      scene.rgba[i * 4 + 1] = scene.image.g.data()[i];
      scene.rgba[i * 4 + 2] = scene.image.b.data()[i];
      scene.rgba[i * 4 + 3] = 255;
    }
    scene.pass = std::make_unique<AlphaPass>(scene.image.r, scene.image.g, scene.image.b,
                                             scene.image.maxX, scene.image.maxY);
    scene.request.keys[0] = BackdropKey();
    scene.request.invert = true;
    const std::uint32_t w = scene.image.r.columns(), h = scene.image.r.rows();
    scene.matte = ChannelPlane(w, h);
    scene.spare = ChannelPlane(w, h);
    scene.work = ChannelPlane(w, h);
    scene.pass->Run(PassSettingsFor(scene.request, scene.request.tolerance), scene.matte);
    // The pass leaves the plane uninverted, so the request's invert is carried out here: 0 becomes
    // 255 and 200 becomes 55.
    for (std::size_t i = 0; i < pixels; ++i) scene.matte.data()[i] = 255 - scene.matte.data()[i];
    return scene;
  }();
  return s;
}

void Count(benchmark::State& state, const Scene& s) {
  // One item is one pixel, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.matte.size()));
}

void Baseline(benchmark::State& state, int threads) {
  Scene& s = TheScene();
  for (auto _ : state) {
    BaselinePass(s.image.r, s.image.g, s.image.b, s.image.a, threads);
    benchmark::ClobberMemory();
  }
  Count(state, s);
}

void Pass(benchmark::State& state, KeyType type, int threads) {
  Scene& s = TheScene();
  KeyRequest request = s.request;
  request.type = type;
  const PassSettings settings = PassSettingsFor(request, request.tolerance);
  // An untimed run first, so that what the pass keeps between runs is already made.
  s.pass->Run(settings, s.image.a, threads);
  for (auto _ : state) {
    s.pass->Run(settings, s.image.a, threads);
    benchmark::ClobberMemory();
  }
  Count(state, s);
}

void UnblendStep(benchmark::State& state, int radius, int threads) {
  Scene& s = TheScene();
  const RequestKeys keys = RequestKeysOf(s.request, s.request.tolerance);
  // Each run starts from the keyed matte and the original colours.
  std::vector<std::uint8_t> original = s.rgba;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(s.work.data(), s.matte.data(), s.matte.size());
    std::memcpy(s.rgba.data(), original.data(), original.size());
    state.ResumeTiming();
    Unblend(s.Pixels(), s.work, s.spare, radius, keys, threads);
    benchmark::ClobberMemory();
  }
  Count(state, s);
}

// Keys the scene's colours into its matte with `keyer` (a PixelKeyer or an ImageKeyer), each
// run from the original colours, which unblend and the screen key rewrite.
template <typename Keyer>
void KeyRuns(benchmark::State& state, Scene& s, Keyer& keyer, const KeyRequest& request,
             int threads) {
  std::vector<std::uint8_t> original = s.rgba;
  const AlphaTarget target{s.work.data(), s.image.maxX + 1};
  keyer.KeyInto(request, s.Pixels(), target, threads);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(s.rgba.data(), original.data(), original.size());
    state.ResumeTiming();
    keyer.KeyInto(request, s.Pixels(), target, threads);
    benchmark::ClobberMemory();
  }
  std::memcpy(s.rgba.data(), original.data(), original.size());
  Count(state, s);
}

// The whole entry on interleaved pixels, as a front end calls it, with unblend or without.
void Entry(benchmark::State& state, int unblend, int threads) {
  Scene& s = TheScene();
  KeyRequest request = s.request;
  request.unblend = unblend;
  PixelKeyer keyer;
  KeyRuns(state, s, keyer, request, threads);
}

// The same through the executor on its own sleeping threads, as the GStreamer element and the
// GIMP plug-in key: bands, or tiles with their halo for unblend.
void SleepingEntry(benchmark::State& state, int unblend, int threads) {
  Scene& s = TheScene();
  KeyRequest request = s.request;
  request.unblend = unblend;
  ImageKeyer keyer(KeyThreads::kSleeping);
  KeyRuns(state, s, keyer, request, threads);
}

// The whole screen key as a front end calls it: the screen colour found from the border, the
// plate, the matte, unmixing and spill.
KeyRequest ScreenRequest() {
  KeyRequest request;
  request.screen = true;
  request.keyCount = 0;
  return request;
}

void ScreenEntry(benchmark::State& state, int threads) {
  PixelKeyer keyer;
  KeyRuns(state, TheScene(), keyer, ScreenRequest(), threads);
}

// The same on the executor's sleeping threads, as the GStreamer element and the GIMP plug-in
// key it.
void SleepingScreenEntry(benchmark::State& state, int threads) {
  ImageKeyer keyer(KeyThreads::kSleeping);
  KeyRuns(state, TheScene(), keyer, ScreenRequest(), threads);
}

void FeatherStep(benchmark::State& state, int radius, int threads) {
  Scene& s = TheScene();
  for (auto _ : state) {
    state.PauseTiming();
    // Feather works in place, so without a fresh matte each run would soften the result of the one
    // before.
    std::memcpy(s.work.data(), s.matte.data(), s.matte.size());
    state.ResumeTiming();
    Feather(s.work, radius, threads);
    benchmark::ClobberMemory();
  }
  Count(state, s);
}

void DiscStep(benchmark::State& state, bool grow, int radius, int threads) {
  Scene& s = TheScene();
  // Input and output are separate planes, so nothing has to be restored between runs.
  for (auto _ : state) {
    (grow ? DiscMax : DiscMin)(s.matte, s.work, radius, threads);
    benchmark::ClobberMemory();
  }
  Count(state, s);
}

void Histogram(benchmark::State& state, KeyType type, int threads) {
  Scene& s = TheScene();
  KeyRequest request = s.request;
  request.type = type;
  for (auto _ : state) {
    // The result is otherwise unused, and the compiler could then drop the work.
    benchmark::DoNotOptimize(FirstKeptHistogram(request, s.Pixels(), threads));
  }
  Count(state, s);
}

void RegisterAll() {
  const auto addOn = [&](int threads, const std::string& name, auto function, auto... arguments) {
    const std::string tail =
        "mp:" + std::to_string(kMegapixels) + "/threads:" + std::to_string(threads);
    benchmark::RegisterBenchmark((name + "/" + tail).c_str(), function, arguments..., threads)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  };
  const int threads = omp_get_num_procs();
  const auto add = [&](const std::string& name, auto function, auto... arguments) {
    addOn(threads, name, function, arguments...);
  };
  add("Baseline", Baseline);
  add("Pass/RGB", Pass, KeyType::RgbDifference);
  add("Pass/HSV", Pass, KeyType::HsvDifference);
  add("Key/RGB", Entry, 0);
  add("Key/RGB/unblend:6", Entry, 6);
  add("Key/RGB/unblend:30", Entry, 30);
  add("Key/RGB/sleeping", SleepingEntry, 0);
  add("Key/RGB/unblend:6/sleeping", SleepingEntry, 6);
  add("Key/Screen", ScreenEntry);
  add("Key/Screen/sleeping", SleepingScreenEntry);
  add("Unblend/R:6", UnblendStep, 6);
  add("Unblend/R:30", UnblendStep, 30);
  add("Feather/R:5", FeatherStep, 5);
  add("Feather/R:50", FeatherStep, 50);
  add("Grow/R:20", DiscStep, true, 20);
  add("Choke/R:20", DiscStep, false, 20);
  add("Histogram/RGB", Histogram, KeyType::RgbDifference);
  add("Histogram/HSV", Histogram, KeyType::HsvDifference);
  // The whole entry on one core, where other work on the machine sways the ratios least.
  addOn(1, "Baseline", Baseline);
  addOn(1, "Pass/RGB", Pass, KeyType::RgbDifference);
  addOn(1, "Key/RGB", Entry, 0);
  addOn(1, "Key/RGB/unblend:6", Entry, 6);
  addOn(1, "Key/RGB/unblend:30", Entry, 30);
  addOn(1, "Key/Screen", ScreenEntry);
}

}  // namespace
}  // namespace keyfade::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so an argument left over ends the program here,
  // before the scene is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  keyfade::bench::RegisterAll();
  keyfade::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
