/*
 * Turns the key sources of the command line into the colours of one image's request. Typed colours
 * pass through, while picks are sampled afresh for each image.
 */
#include "batch/key_sample.h"

#include <cstddef>

#include "keying/sample_mean.h"
#include "platform/failure.h"

namespace keyfade::batch {

KeyColor SampleKeyColor(const QImage& image, PixelPosition at, int size) {
  // Only the upper bounds are tested here; PixelPositionOf already refuses negative numbers.
  if (at.x >= image.width() || at.y >= image.height()) {
    throw Failure(failure::kSubscriptOutOfRange,
                  QStringLiteral("the pick %1,%2 lies outside the %3 x %4 image")
                      .arg(at.x)
                      .arg(at.y)
                      .arg(image.width())
                      .arg(image.height()));
  }
  const SampleSquare square = SampleSquareAround(at.x, at.y, size, image.width(), image.height());
  // A pixel takes 4 bytes, so a square whose left is 10 starts 40 bytes into its top row.
  return MeanColor(image.constScanLine(square.top) + std::size_t{4} * square.left,
                   static_cast<std::size_t>(image.bytesPerLine()), square.columns(), square.rows());
}

KeyRequest RequestFor(const BatchOptions& options, const QImage& image) {
  // Starts from the settings shared by all images; only the keys are filled in below.
  KeyRequest request = options;
  request.keyCount = static_cast<std::int32_t>(options.keySources.size());
  for (std::size_t i = 0; i < options.keySources.size() && i < kMaxKeys; ++i) {
    const KeySource& source = options.keySources[i];
    request.keys[i] =
        source.colour ? *source.colour : SampleKeyColor(image, source.at, options.sample);
  }
  return request;
}

}  // namespace keyfade::batch
