#pragma once
// PNG encoding through libpng and zlib, row by row, with the deflate level chosen.

#include <QImage>
#include <functional>

#include "imageio/byte_sink.h"

namespace keyfade {

// Encodes `image` (Format_RGBA8888 as 8-bit RGBA, Format_Grayscale8 as 8-bit grey) into
// `sink` at deflate `level` 0..9. `rowsDone` is told after each row (it must not throw).
// Throws Failure with the sink's reason or libpng's when the encoding fails; what reached
// the sink is then incomplete.
void EncodePng(const QImage& image, int level, ByteSink& sink,
               const std::function<void(int rows)>& rowsDone = {});

}  // namespace keyfade
