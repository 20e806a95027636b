#pragma once
// The key colour picked from an image, and the request that keys it.

#include <QImage>

#include "batch/batch_options.h"
#include "batch/option_values.h"
#include "keying/key_distance.h"
#include "keying/key_request.h"

namespace keyfade::batch {

// The mean colour of the size x size square centred on `at` (size odd), clipped at the
// image's edges, each channel rounded to the nearest byte, halves to even. Size 1 is the
// pixel's own colour. `image` is Format_RGBA8888. Throws Failure (kSubscriptOutOfRange)
// when `at` lies outside the image.
KeyColor SampleKeyColor(const QImage& image, PixelPosition at, int size);

// The request of the command line for `image`: its keys are the --key colours and those that
// each --pick samples from the image, in the order given. Throws as SampleKeyColor does.
KeyRequest RequestFor(const BatchOptions& options, const QImage& image);

}  // namespace keyfade::batch
