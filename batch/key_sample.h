#pragma once
// The key colour picked from an image.

#include <QImage>

#include "batch/option_values.h"
#include "keying/key_distance.h"

namespace keyfade::batch {

// The mean colour of the size x size square centred on `at` (size odd), clipped at the
// image's edges, each channel rounded to the nearest byte, halves to even. Size 1 is the
// pixel's own colour. `image` is Format_RGBA8888. Throws Failure (kSubscriptOutOfRange)
// when `at` lies outside the image.
KeyColor SampleKeyColor(const QImage& image, PixelPosition at, int size);

}  // namespace keyfade::batch
