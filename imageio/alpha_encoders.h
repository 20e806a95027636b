#pragma once
// WebP and TIFF encoding that keeps every byte of an RGBA image: lossless WebP with the
// colour under a transparent pixel kept (Qt's writer drops it), and TIFF with unassociated
// alpha (Qt's writer premultiplies, which loses colour under low alpha).

#include <QImage>
#include <QSaveFile>
#include <functional>

namespace keyfade {

// Standard: libwebp's default effort on one thread. Quick: its lowest effort on several
// threads, several times faster for a somewhat larger file; both are exact.
enum class WebpEffort { Standard, Quick };

// `image` is Format_RGBA8888, or Format_Grayscale8 (a mask: opaque grey in WebP, one grey
// sample in TIFF). Each writes into the open `file`, on its descriptor, and throws
// WriteFailure ("path: cannot be written: reason", with the errno behind a system's reason)
// when it fails.
void EncodeWebp(const QImage& image, QSaveFile& file, WebpEffort effort = WebpEffort::Standard);
// Deflate at `level` 0..9 with the horizontal predictor. `rowsDone` is told as rows go.
void EncodeTiff(const QImage& image, int level, QSaveFile& file,
                const std::function<void(int rows)>& rowsDone);

}  // namespace keyfade
