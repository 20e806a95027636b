#pragma once
// Writing an output image without ever leaving a partial file behind, or to standard output.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <exception>
#include <functional>

namespace keyfade {

// Standard output's reader has gone (EPIPE): the run ends quietly.
class OutputReaderGone : public std::exception {
 public:
  const char* what() const noexcept override { return "standard output closed"; }
};

struct WriteSettings {
  QByteArray format = "png";  // the image writer's format
  int compression = 6;        // PNG's and TIFF's deflate level, 0..9
  int threads = 1;            // for a large PNG, deflated in pieces
  // Lossless WebP at libwebp's lowest effort, on several threads: much quicker, a larger
  // file, the same pixels.
  bool quickWebp = false;
  int quality = -1;  // Qt's writers' quality (JPEG); -1 for the writer's default
  std::function<void(int rows)> rowsDone;  // told as rows are encoded (PNG), or all at the end
};

// Writes `image` to a temporary file beside `path` and renames it over `path` once it is
// complete. PNG is written by libpng at the settings' level, WebP losslessly by libwebp
// and TIFF with deflate by libtiff, every byte kept; any other format by Qt's writers. Throws
// WriteFailure (kFileAccess, "path: cannot be written: reason", with the errno behind the
// reason, ENOSPC for a full disk, in every format alike) when the file cannot be created or
// written, and Failure when `path` (after links) names something other than a regular file,
// such as a device or a FIFO, which the rename would replace; then no new file is left and
// whatever was at `path` is untouched.
void WriteImageAtomically(const QImage& image, const QString& path, const WriteSettings& how);

// Writes `image` as PNG to standard output. Throws OutputReaderGone when the reader has
// gone, Failure on any other failure. A full pipe makes it wait.
void WriteImageToStandardOutput(const QImage& image, const WriteSettings& how);

}  // namespace keyfade
