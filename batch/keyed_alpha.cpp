/*
 * Keys one image through the engine, either rewriting the alpha within the image's own pixels or
 * writing it to a separate one-channel image with its own row length.
 */
#include "batch/keyed_alpha.h"

#include "keying/image_keyer.h"

namespace keyfade::batch {

QImage KeyedImage(QImage image, const KeyRequest& request, bool mask, int threads,
                  std::int32_t* tolerance) {
  // bits() makes the pixels the image's own: a moved-in image is not copied.
  const PixelImage pixels{image.bits(), image.width(), image.height(), image.bytesPerLine(),
                          kRgbaLayout};
  ImageKeyer keyer;
  if (!mask) {
    const std::int32_t used = keyer.Key(request, pixels, threads);
    if (tolerance != nullptr) *tolerance = used;
    return image;
  }
  QImage alpha(image.size(), QImage::Format_Grayscale8);
  // Leaves before the engine runs, so `tolerance` keeps the caller's value when the mask cannot be
  // had.
  if (alpha.isNull()) return alpha;
  const std::int32_t used =
      keyer.KeyInto(request, pixels, AlphaTarget{alpha.bits(), alpha.bytesPerLine()}, threads);
  if (tolerance != nullptr) *tolerance = used;
  return alpha;
}

}  // namespace keyfade::batch
