#include "batch/keyed_alpha.h"

#include "keying/alpha_pass.h"

namespace keyfade::batch {

ChannelPlane KeyedAlpha(const QImage& image, const PassSettings& settings, int threads) {
  const auto columns = static_cast<std::uint32_t>(image.width());
  const auto rows = static_cast<std::uint32_t>(image.height());
  ChannelPlane red(columns, rows), green(columns, rows), blue(columns, rows), alpha(columns, rows);
  for (std::uint32_t y = 0; y < rows; ++y) {
    const uchar* pixel = image.constScanLine(static_cast<int>(y));
    for (std::uint32_t x = 0; x < columns; ++x, pixel += 4) {
      red.at(x, y) = pixel[0];
      green.at(x, y) = pixel[1];
      blue.at(x, y) = pixel[2];
    }
  }
  AlphaPass pass(red, green, blue, image.width() - 1, image.height() - 1);
  pass.Run(settings, alpha, threads);
  return alpha;
}

}  // namespace keyfade::batch
