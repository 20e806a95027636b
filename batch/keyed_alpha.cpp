#include "batch/keyed_alpha.h"

#include "keying/key_pixels.h"

namespace keyfade::batch {

QImage KeyedImage(QImage image, const KeyRequest& request, bool mask, int threads) {
  // bits() makes the pixels the image's own: a moved-in image is not copied.
  const PixelImage pixels{image.bits(), image.width(), image.height(), image.bytesPerLine(),
                          kRgbaLayout};
  if (!mask) {
    KeyPixels(request, pixels, threads);
    return image;
  }
  QImage alpha(image.size(), QImage::Format_Grayscale8);
  if (alpha.isNull()) return alpha;
  KeyPixelsInto(request, pixels, AlphaTarget{alpha.bits(), alpha.bytesPerLine()}, threads);
  return alpha;
}

}  // namespace keyfade::batch
