#pragma once
// The keying engine over a whole image.

#include <QImage>

#include "keying/build_alpha_plane.h"
#include "keying/channel_plane.h"

namespace keyfade::batch {

// The alpha plane that the filter computes for an image with these colour planes: the
// image's red, green and blue split into planes and run through the fast pass on `threads`
// threads (0: every core). `image` is Format_RGBA8888; the plane has its width and height.
// Throws std::bad_alloc when the planes cannot be allocated.
ChannelPlane KeyedAlpha(const QImage& image, const PassSettings& settings, int threads = 0);

}  // namespace keyfade::batch
