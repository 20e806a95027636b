#pragma once
// PNG encoding of a large image on several threads: its rows are filtered and deflated in
// independent pieces by zlib, each piece but the last ended on a byte boundary with a sync
// flush, and the pieces joined into one zlib stream whose checksum adler32_combine gives.
// The pieces depend only on the image's size, so the bytes are the same on any number of
// threads.

#include <QImage>
#include <cstddef>
#include <functional>

#include "imageio/byte_sink.h"

namespace keyfade {

// The raw bytes of one piece: rows are grouped until a piece holds at least this many.
inline constexpr std::size_t kPngPieceBytes = std::size_t{4} << 20;

// Whether `image` is large enough to be worth encoding in pieces: four pieces or more.
bool EncodesInPieces(const QImage& image);

// As EncodePng, with the pieces deflated on up to `threads` threads (at least 1).
void EncodePngInPieces(const QImage& image, int level, int threads, ByteSink& sink,
                       const std::function<void(int rows)>& rowsDone);

}  // namespace keyfade
