#pragma once
// A generated photo for the host's benchmarks: a noisy green backdrop around a warm,
// textured subject, keyed on the backdrop, so that the selection outline is a long ragged
// curve with specks, as a keyed photo's is. Nothing is read from disk.

#include <QImage>
#include <cstdint>

#include "keying/build_alpha_plane.h"
#include "keying/channel_plane.h"

namespace keyfade::bench {

struct KeyedPhoto {
  ChannelPlane r, g, b;
  std::int32_t maxX = -1, maxY = -1;
};

KeyedPhoto MakeKeyedPhoto(int width, int height);

// Keying settings that leave a ragged edge; `variant` 0 or 1 moves the edge a little.
PassSettings KeyedPhotoSettings(int variant);

// The photo as an RGBA image with the given alpha plane.
QImage KeyedPhotoImage(const KeyedPhoto& photo, const ChannelPlane& alpha);

// Width and height of about `megapixels` million pixels at 3:2.
QSize SizeOfMegapixels(double megapixels);

}  // namespace keyfade::bench
