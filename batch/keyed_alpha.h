#pragma once
// The keying engine over a whole image.

#include <QImage>
#include <cstdint>

#include "keying/key_request.h"

namespace keyfade::batch {

// `image` (Format_RGBA8888) keyed as `request` asks, on `threads` threads (0: every core):
// the image itself with its alpha rewritten, or with `mask` a Format_Grayscale8 image of
// that alpha alone. The image is taken by value so that a caller who moves it in has its
// alpha rewritten in place, without a copy of the whole image. A null image when the mask
// cannot be allocated; throws std::bad_alloc when the engine's memory cannot be had.
// `tolerance`, when given, is set to the tolerance the engine keyed with (the one it chose,
// with auto).
QImage KeyedImage(QImage image, const KeyRequest& request, bool mask, int threads = 0,
                  std::int32_t* tolerance = nullptr);

}  // namespace keyfade::batch
