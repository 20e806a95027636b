// The batch tool's keying of one image between reading and writing (the keyed alpha, then the
// output composed from it), timed on raw RGBA pixels so that no codec is in the figure.
//   batch_keying_bench RAW WIDTH HEIGHT R,G,B TOLERANCE REPS
// Prints "batch keying: <median ms> ms". bench/python_vs_batch runs it beside keyfade.key.

#include <QFile>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "batch/compose_output.h"
#include "batch/keyed_alpha.h"
#include "bench/bench_stats.h"
#include "keying/key_parameters.h"

using namespace keyfade;

int main(int argc, char* argv[]) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s RAW WIDTH HEIGHT R,G,B TOLERANCE REPS\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  PassSettings settings;
  if (std::sscanf(argv[4], "%d,%d,%d", &settings.key.red, &settings.key.green,
                  &settings.key.blue) != 3) {
    std::fprintf(stderr, "batch_keying_bench: the key is R,G,B\n");
    return 2;
  }
  settings.toleranceFactor = ToleranceFactor(std::atoi(argv[5]));
  const int reps = std::max(1, std::atoi(argv[6]));
  QFile raw(QString::fromLocal8Bit(argv[1]));
  QImage image(width, height, QImage::Format_RGBA8888);
  if (width <= 0 || height <= 0 || !raw.open(QIODevice::ReadOnly) ||
      raw.size() != qint64{4} * width * height) {
    std::fprintf(stderr, "batch_keying_bench: %s is not %d x %d RGBA\n", argv[1], width, height);
    return 2;
  }
  const QByteArray bytes = raw.readAll();
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(y), bytes.constData() + std::size_t{4} * width * y,
                std::size_t{4} * width);
  }
  bench::Timings timings;
  for (int rep = 0; rep < reps; ++rep) {
    QImage work = image.copy();
    const auto start = std::chrono::steady_clock::now();
    const ChannelPlane keyed = batch::KeyedAlpha(work, settings);
    const QImage output = batch::ComposeOutput(std::move(work), keyed, batch::Composition{});
    timings.ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (output.isNull()) return 1;
  }
  std::printf("batch keying: %.2f ms\n", timings.median());
  return 0;
}
