/*
 * Keys one image file into another for Python and hands back the notes gathered on the way. The
 * entry point checks the request while it holds the GIL, then releases it for the reading, keying
 * and writing. Code that runs without the GIL raises no Python exception itself: it returns a
 * record of the failure, which is raised once the GIL is held again. Colours picked from the image
 * replace the request's last keys after the file is read and before any pixel is keyed.
 */
#include "python/file_keying.h"

#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cerrno>

#include "imageio/output_format.h"
#include "imageio/shown_name.h"
#include "imageio/user_image_reader.h"
#include "imageio/write_failure.h"
#include "imageio/write_image.h"
#include "keying/key_pixels.h"
#include "keying/sample_mean.h"
#include "platform/failure.h"

namespace py = pybind11;

namespace keyfade::python {
namespace {

// A failure found without the GIL, raised once it is held again.
struct Refusal {
  PyObject* type = nullptr;  // none: no failure
  QString message;
  int systemError = 0;  // the errno behind an OSError, 0 when the system gave none
};

// Needs the GIL, since it sets Python's error state; error_already_set then takes that state over
// and carries it through C++ to pybind11.
[[noreturn]] void Raise(const Refusal& refusal) {
  const std::string message = refusal.message.toStdString();
  if (refusal.systemError != 0) {
    // OSError(errno, message), as Python's own file errors: errno and strerror are set, and
    // OSError picks the subclass of the number (FileNotFoundError for ENOENT).
    const py::tuple arguments = py::make_tuple(refusal.systemError, message);
    PyErr_SetObject(refusal.type, arguments.ptr());
  } else {
    PyErr_SetString(refusal.type, message.c_str());
  }
  throw py::error_already_set();
}

// The errno decides the Python class: ENOENT becomes FileNotFoundError and EACCES PermissionError.
// Other failures leave it at 0 and so give a plain OSError with the message alone.
Refusal ReadRefusal(ImageReadFailure failure, const QString& message) {
  switch (failure) {
    case ImageReadFailure::NotFound:
      return {PyExc_OSError, message, ENOENT};
    case ImageReadFailure::NoAccess:
      return {PyExc_OSError, message, EACCES};
    default:
      return {PyExc_OSError, message};
  }
}

// Runs without the GIL, so it touches no Python object beyond the addresses of exception types. It
// writes the picked colours into `request`, and fills `notes` once the source has been read.
Refusal Key(KeyRequest& request, const QString& source, const QString& target,
            const FileOutput& how, QStringList& notes) {
  // Names in messages as the batch tool shows them: no control character gets through.
  const QString shownSource = ShownFileName(source), shownTarget = ShownFileName(target);
  // The checks on the target come before the source is read, so an output that cannot be written
  // costs no decoding.
  const QByteArray format = FormatOfPath(target);
  if (format.isEmpty()) {
    return {PyExc_ValueError,
            QStringLiteral("%1: no image format is known for this extension").arg(shownTarget)};
  }
  if (!how.mask && !FormatHoldsAlpha(format)) {
    return {PyExc_ValueError,
            QStringLiteral("%1: the %2 format cannot hold alpha; write PNG, WebP or TIFF, or "
                           "give mask=True to write the alpha alone")
                .arg(shownTarget, QString::fromLatin1(format.toUpper()))};
  }
  const QFileInfo in(source), out(target);
  // Canonical paths see through symbolic links and relative parts. Both files must exist for the
  // comparison to mean anything: the canonical path of a missing file is empty, and two empty
  // paths would match.
  if (out.exists() && in.exists() && in.canonicalFilePath() == out.canonicalFilePath()) {
    return {PyExc_OSError,
            QStringLiteral("%1: is the input itself; it is not overwritten").arg(shownTarget)};
  }
  UserImage read = ReadUserImage(source);
  if (read.rgba.isNull()) {
    return ReadRefusal(read.failure, QStringLiteral("%1: %2").arg(shownSource, read.error));
  }
  notes = read.notes;
  if (read.precisionReduced) {
    notes.append(QStringLiteral("has more than 8 bits a channel; it is keyed and written with 8"));
  }
  QImage image = std::move(read.rgba);
  // The picks fill the tail of the keys: with 3 keys and 2 picks, firstPicked is 1, so the picks
  // set keys 1 and 2 and key 0 stays as given. The subtraction relies on KeyFile having refused
  // more picks than keys.
  const std::size_t firstPicked = static_cast<std::size_t>(request.keyCount) - how.picks.size();
  for (std::size_t p = 0; p < how.picks.size(); ++p) {
    const auto [x, y] = how.picks[p];
    if (x >= image.width() || y >= image.height()) {
      return {PyExc_ValueError, QStringLiteral("%1: the pick %2,%3 lies outside the %4 x %5 image")
                                    .arg(shownSource)
                                    .arg(x)
                                    .arg(y)
                                    .arg(image.width())
                                    .arg(image.height())};
    }
    const SampleSquare square =
        SampleSquareAround(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), how.sample,
                           image.width(), image.height());
    // The pointer starts at the square's top left pixel, 4 bytes per pixel, and the image's full
    // row length steps from one row of the square to the next. This has to happen before the
    // keying below, which may change these pixels in place.
    request.keys[firstPicked + p] =
        MeanColor(image.constScanLine(square.top) + std::size_t{4} * square.left,
                  static_cast<std::size_t>(image.bytesPerLine()), square.columns(), square.rows());
  }
  const PixelImage pixels{image.bits(), image.width(), image.height(), image.bytesPerLine(),
                          kRgbaLayout};
  QImage output;
  if (how.mask) {
    // QImage reports a failed allocation as a null image, not by throwing, so it is turned into
    // bad_alloc before its bits are used.
    output = QImage(image.size(), QImage::Format_Grayscale8);
    if (output.isNull()) throw std::bad_alloc();
    KeyPixelsInto(request, pixels, AlphaTarget{output.bits(), output.bytesPerLine()}, how.threads);
  } else {
    // Without a mask the image is keyed in place, and the same buffer then becomes the output.
    KeyPixels(request, pixels, how.threads);
    output = std::move(image);
  }
  WriteSettings settings;
  settings.format = format;
  settings.compression = how.compression;
  // The engine is given the thread count as it stands, 0 included, but the writer gets a resolved
  // one, at least 1.
  settings.threads = how.threads > 0 ? how.threads : std::max(1, QThread::idealThreadCount());
  try {
    WriteImageAtomically(output, target, settings);
  } catch (const WriteFailure& failure) {
    // The system's error number goes along, so that Raise can give the OSError its matching
    // subclass.
    return {PyExc_OSError, failure.description(), failure.systemError()};
  } catch (const Failure& failure) {
    return {PyExc_OSError, failure.description()};
  }
  return {};
}

}  // namespace

// `request` is a copy, so the colours that the picks put into it do not reach the caller's object.
py::list KeyFile(KeyRequest request, const std::string& source, const std::string& target,
                 const FileOutput& how) {
  if (const std::string problem = RequestProblem(request); !problem.empty()) {
    throw py::value_error(problem);
  }
  if (how.picks.size() > static_cast<std::size_t>(request.keyCount)) {
    throw py::value_error(
        "more picks than keys: each pick takes the place of one of the last keys");
  }
  const QString in = QString::fromStdString(source), out = QString::fromStdString(target);
  QStringList notes;
  Refusal refusal;
  {
    // The inner block ends the release: the GIL is held again before Raise or the list below
    // touches Python, also when Key throws.
    py::gil_scoped_release released;
    refusal = Key(request, in, out, how, notes);
  }
  if (refusal.type != nullptr) Raise(refusal);
  py::list said;
  for (const QString& note : notes) said.append(note.toStdString());
  return said;
}

}  // namespace keyfade::python
