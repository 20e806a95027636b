/*
 * Merges the keyed alpha plane with the image's own alpha, pixel by pixel, into either the image
 * itself or a separate greyscale mask.
 */
#include "batch/compose_output.h"

#include "keying/alpha_combine.h"

namespace keyfade::batch {

std::uint8_t CombinedAlpha(std::uint8_t keyed, std::uint8_t own, const Composition& how) {
  return keyfade::CombinedAlpha(keyed, own, how.invert, how.combine);
}

QImage ComposeOutput(QImage image, const ChannelPlane& keyed, const Composition& how) {
  QImage output = how.mask ? QImage(image.size(), QImage::Format_Grayscale8) : image;
  if (output.isNull()) return output;
  if (!how.mask) image = QImage();  // the output alone holds the pixels: no copy on write
  for (int y = 0; y < output.height(); ++y) {
    uchar* target = output.scanLine(y);
    // Without `mask`, source and target are the same row, so the pixel's own alpha must be read
    // before it is overwritten. Pixel 2 has its alpha at byte 11; a mask stores it at byte 2.
    const uchar* source = how.mask ? image.constScanLine(y) : target;
    for (int x = 0; x < output.width(); ++x) {
      const std::uint8_t own = source[4 * x + 3];
      const std::uint8_t alpha = CombinedAlpha(keyed.at(x, y), own, how);
      if (how.mask) {
        target[x] = alpha;
      } else {
        target[4 * x + 3] = alpha;
      }
    }
  }
  return output;
}

}  // namespace keyfade::batch
