// The batch tool's keying of one image between reading and writing (the image keyed into the
// output as the request asks), timed on raw RGBA pixels so that no codec is in the figure.
//   batch_keying_bench RAW WIDTH HEIGHT R,G,B TOLERANCE REPS [THREADS]
// Prints "batch keying: <median ms> ms, fastest <ms> ms". bench/python_vs_batch runs it beside
// keyfade.key.

#include <QFile>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch/keyed_alpha.h"
#include "bench/bench_stats.h"
#include "keying/key_request.h"

using namespace keyfade;

int main(int argc, char* argv[]) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: %s RAW WIDTH HEIGHT R,G,B TOLERANCE REPS [THREADS]\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  KeyRequest request;
  if (std::sscanf(argv[4], "%d,%d,%d", &request.keys[0].red, &request.keys[0].green,
                  &request.keys[0].blue) != 3) {
    std::fprintf(stderr, "batch_keying_bench: the key is R,G,B\n");
    return 2;
  }
  request.tolerance = std::atoi(argv[5]);
  if (const std::string problem = RequestProblem(request); !problem.empty()) {
    std::fprintf(stderr, "batch_keying_bench: %s\n", problem.c_str());
    return 2;
  }
  const int reps = std::max(1, std::atoi(argv[6]));
  const int threads = argc == 8 ? std::atoi(argv[7]) : 0;  // 0: every core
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
  // Written between runs, so that every run reads its pixels from memory, as a caller's
  // array that was not just written is read.
  std::vector<std::uint8_t> evict(std::size_t{64} << 20);
  for (int rep = 0; rep < reps; ++rep) {
    QImage work = image.copy();
    std::memset(evict.data(), rep, evict.size());
    const auto start = std::chrono::steady_clock::now();
    const QImage output = batch::KeyedImage(std::move(work), request, false, threads);
    timings.ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (output.isNull()) return 1;
  }
  std::printf("batch keying: %.2f ms, fastest %.2f ms\n", timings.median(),
              *std::min_element(timings.ms.begin(), timings.ms.end()));
  return 0;
}
