#pragma once
// The output image from the input and its keyed alpha.

#include <QImage>

#include "batch/batch_options.h"
#include "keying/channel_plane.h"

namespace keyfade::batch {

struct Composition {
  bool invert = false;                 // 255 - keyed, before it is combined
  Combine combine = Combine::Replace;  // with the input's own alpha
  bool mask = false;                   // the alpha alone, as a greyscale image
};

// The alpha byte from the keyed one and the input's own (keying/alpha_combine.h).
std::uint8_t CombinedAlpha(std::uint8_t keyed, std::uint8_t own, const Composition& how);

// `image` is Format_RGBA8888 and `keyed` has its size. Gives a Format_RGBA8888 image with
// the input's colour channels and the combined alpha, or with `mask` a Format_Grayscale8
// image of the combined alpha. A null image when it cannot be allocated. The image is
// taken by value so that a caller who moves it in has its alpha rewritten in place,
// without a copy of the whole frame.
QImage ComposeOutput(QImage image, const ChannelPlane& keyed, const Composition& how);

}  // namespace keyfade::batch
