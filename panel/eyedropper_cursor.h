#pragma once
// The preview's mouse pointer: a 32 x 32 two-colour eyedropper, white with a black
// outline, its tip at the lower left; the hot spot is the tip, x 0, y 31.

#include <QCursor>
#include <QImage>

namespace keyfade {

// The cursor image: opaque black and white pixels on a transparent ground.
QImage EyedropperImage();
QCursor EyedropperCursor();

}  // namespace keyfade
