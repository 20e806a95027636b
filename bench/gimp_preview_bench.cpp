// The GIMP plug-in's part of a preview update on a 24-megapixel layer: keying the block the
// preview shows (about 520 pixels across as the dialog opens, 1024 in a large one) when a
// setting changes (with the dialog's 4 threads, and with every core), keying a block with a keyer
// of its own (what its first update costs), and keying the whole layer in memory, which is OK's
// keying without GIMP's tile transfers (bench/gimp_preview_bench_session times those). The block is
// cut from a generated photo of 24 MP, keyed as a user would key it.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_image.h"
#include "gimp/key_settings.h"
#include "gimp/rgba_keyer.h"

namespace keyfade::bench {
namespace {

constexpr int kMegapixels = 24;

// The layer as GIMP hands it out: interleaved RGBA, opaque.
struct Layer {
  std::vector<std::uint8_t> rgba;
  int columns = 0;
  int rows = 0;
};

const Layer& TheLayer() {
  static const Layer layer = [] {
    const BenchImage image = MakeBenchImage(kMegapixels);
    Layer made;
    made.columns = image.maxX + 1;
    made.rows = image.maxY + 1;
    made.rgba.resize(std::size_t{4} * image.r.size());
    for (std::size_t i = 0; i < image.r.size(); ++i) {
      made.rgba[4 * i] = image.r.data()[i];
      made.rgba[4 * i + 1] = image.g.data()[i];
      made.rgba[4 * i + 2] = image.b.data()[i];
      made.rgba[4 * i + 3] = 255;
    }
    return made;
  }();
  return layer;
}

// The block of `side` x `side` pixels in the middle of the layer.
std::vector<std::uint8_t> Block(int side) {
  const Layer& layer = TheLayer();
  std::vector<std::uint8_t> block(std::size_t{4} * side * side);
  const int left = (layer.columns - side) / 2, top = (layer.rows - side) / 2;
  for (int y = 0; y < side; ++y) {
    std::memcpy(block.data() + std::size_t{4} * side * y,
                layer.rgba.data() + std::size_t{4} * (std::size_t(top + y) * layer.columns + left),
                std::size_t{4} * side);
  }
  return block;
}

gimp::KeySettings SettingsOfType(int type) {
  gimp::KeySettings settings;
  const KeyColor key = BackdropKey();
  settings.red = key.red;
  settings.green = key.green;
  settings.blue = key.blue;
  settings.type = type;
  settings.tolerance = 180;
  settings.curve = 1;
  settings.combine = 1;
  return settings;
}

// A setting changed: the block is keyed again from the planes it was read into.
void BM_PreviewUpdate(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t> block = Block(side);
  gimp::RgbaKeyer keyer;
  std::vector<std::uint8_t> shown(block);
  const KeyRequest request = gimp::RequestOf(SettingsOfType(static_cast<int>(state.range(1))));
  keyer.Key(request, shown.data(), side, side, 4 * side);  // what the keyer keeps is there
  const int threads = static_cast<int>(state.range(2));
  for (auto _ : state) {
    std::memcpy(shown.data(), block.data(), block.size());
    keyer.Key(request, shown.data(), side, side, 4 * side, threads);
    benchmark::DoNotOptimize(shown.data());
  }
}
BENCHMARK(BM_PreviewUpdate)
    ->ArgNames({"side", "type", "threads"})
    ->ArgsProduct({{520, 1024}, {0, 1, 2, 3, 4}, {4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A keyer's first block: what it keeps between blocks is had first.
void BM_PreviewScroll(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t> block = Block(side);
  std::vector<std::uint8_t> shown(block.size());
  const KeyRequest request = gimp::RequestOf(SettingsOfType(1));
  for (auto _ : state) {
    gimp::RgbaKeyer keyer;
    std::memcpy(shown.data(), block.data(), block.size());
    keyer.Key(request, shown.data(), side, side, 4 * side, 4);
    benchmark::DoNotOptimize(shown.data());
  }
}
BENCHMARK(BM_PreviewScroll)
    ->ArgNames({"side"})
    ->Arg(520)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// OK's keying: the whole layer keyed once, in memory.
void BM_WholeLayer(benchmark::State& state) {
  const Layer& layer = TheLayer();
  std::vector<std::uint8_t> keyed(layer.rgba.size());
  const KeyRequest request = gimp::RequestOf(SettingsOfType(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    gimp::RgbaKeyer keyer;
    std::memcpy(keyed.data(), layer.rgba.data(), keyed.size());
    keyer.Key(request, keyed.data(), layer.columns, layer.rows, 4 * layer.columns);
    benchmark::DoNotOptimize(keyed.data());
  }
}
BENCHMARK(BM_WholeLayer)
    ->ArgNames({"type"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace keyfade::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
