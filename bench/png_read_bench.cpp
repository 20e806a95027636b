// Reading a 24 MP PNG into the working RGBA8888 image: the programs' reader against Qt's
// PNG reader followed by the same conversion, on the same bytes in memory.
//   png_read_bench [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstdint>
#include <map>

#include "imageio/user_image_reader.h"

namespace {

// The values are the benchmarks' arguments, so they must stay consecutive: DenseRange runs from
// the first to the last.
enum Kind { kRgb8 = 0, kRgba8 = 1, kRgb16 = 2 };

// Smooth fields with fine noise, so that the file compresses as a photo does.
QImage Photo(Kind kind) {
  const int width = 6000;
  const int height = 4000;
  QImage image(width, height, QImage::Format_RGBA8888);
  // A fixed seed, so that each run of the program encodes the same pixels.
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // The top three bits, 0 to 7; the low bits of such a generator repeat after short periods.
      const int n = static_cast<int>(noise >> 29);
      // The mask wraps instead of clamping: at x = 5999 with n = 7 the sum is 249 + 7 = 256, which
      // is stored as 0.
      row[x * 4 + 0] = static_cast<uchar>((x / 24 + n) & 0xff);
      row[x * 4 + 1] = static_cast<uchar>((y / 16 + n) & 0xff);
      row[x * 4 + 2] = static_cast<uchar>(((x + y) / 40 + n) & 0xff);
      row[x * 4 + 3] = kind == kRgba8 ? static_cast<uchar>((x * 255 / width + n) & 0xff) : 255;
    }
  }
  if (kind == kRgb8) return image.convertToFormat(QImage::Format_RGB888);
  if (kind == kRgb16) return image.convertToFormat(QImage::Format_RGBX64);
  return image;
}

const QByteArray& Encoded(Kind kind) {
  static std::map<Kind, QByteArray> files;
  // Each kind is encoded once and kept; a map's references stay valid when other kinds are added,
  // so the returned one does too.
  QByteArray& bytes = files[kind];
  if (bytes.isEmpty()) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(Photo(kind));
  }
  return bytes;
}

const char* Name(Kind kind) {
  return kind == kRgb8 ? "RGB 8-bit" : kind == kRgba8 ? "RGBA 8-bit" : "RGB 16-bit";
}

void BM_Ours(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const QByteArray& bytes = Encoded(kind);
  keyfade::SetUserImageBudget(std::uint64_t{4} << 30);
  for (auto _ : state) {
    QBuffer buffer;
    // The byte array is shared, not copied, and a new buffer starts each read at the first byte.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const keyfade::UserImage image = keyfade::ReadUserImage(buffer);
    if (image.rgba.isNull()) state.SkipWithError("not read");
    benchmark::DoNotOptimize(image.rgba.constBits());
  }
  state.SetLabel(Name(kind));
}

void BM_Qt(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const QByteArray& bytes = Encoded(kind);
  // In megabytes. At 8 bytes a pixel the 16-bit image takes 192 million bytes.
  QImageReader::setAllocationLimit(4096);
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // Inside the timed loop, so that the conversion counts as part of reading.
    image.convertTo(QImage::Format_RGBA8888);
    if (image.isNull()) state.SkipWithError("not read");
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetLabel(Name(kind));
}

// Wall time also covers work done on other threads.
BENCHMARK(BM_Qt)->DenseRange(kRgb8, kRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours)->DenseRange(kRgb8, kRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
