#include "imageio/write_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

#include "imageio/alpha_encoders.h"
#include "imageio/byte_sink.h"
#include "imageio/png_encoder.h"
#include "imageio/png_pieces.h"
#include "imageio/shown_name.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

void RefuseUnlessRegularOrMissing(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return;  // a new file
  // A directory is left to the save file, which refuses it with its own message.
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return;
  throw Failure(
      failure::kFileAccess,
      QStringLiteral("%1: not a regular file; it is not replaced").arg(ShownFileName(path)));
}

[[noreturn]] void CannotWrite(const QString& path, const QString& reason) {
  throw Failure(failure::kFileAccess,
                QStringLiteral("%1: cannot be written: %2").arg(ShownFileName(path), reason));
}

// Qt's own writers, for the formats that hold no alpha (a mask) or that need none.
void WriteWithQt(const QImage& image, QSaveFile& file, const WriteSettings& how) {
  QImageWriter writer(&file, how.format);
  if (how.quality >= 0) writer.setQuality(how.quality);
  if (!writer.write(image)) {
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    file.cancelWriting();
    CannotWrite(file.fileName(), reason);
  }
  if (how.rowsDone) how.rowsDone(image.height());
}

// A large image is deflated in pieces on the threads it is given; either way the bytes do
// not depend on how many there are.
void EncodePngOf(const QImage& image, const WriteSettings& how, ByteSink& sink) {
  if (EncodesInPieces(image)) {
    EncodePngInPieces(image, how.compression, how.threads, sink, how.rowsDone);
  } else {
    EncodePng(image, how.compression, sink, how.rowsDone);
  }
}

}  // namespace

void WriteImageAtomically(const QImage& image, const QString& path, const WriteSettings& how) {
  RefuseUnlessRegularOrMissing(path);
  QSaveFile file(path);
  // Never fall back to writing the file in place, which could leave half an image.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) CannotWrite(path, file.errorString());
  if (how.format == "png") {
    DeviceSink sink(file);
    try {
      EncodePngOf(image, how, sink);
    } catch (const Failure& failure) {
      file.cancelWriting();
      CannotWrite(path, failure.description());
    }
  } else if (how.format == "webp") {
    EncodeWebp(image, file, how.quickWebp ? WebpEffort::Quick : WebpEffort::Standard);
    if (how.rowsDone) how.rowsDone(image.height());
  } else if (how.format == "tiff") {
    EncodeTiff(image, how.compression, file, how.rowsDone);
  } else {
    WriteWithQt(image, file, how);
  }
  if (!file.commit()) CannotWrite(path, file.errorString());
}

void WriteImageToStandardOutput(const QImage& image, const WriteSettings& how) {
  DescriptorSink sink(STDOUT_FILENO);
  try {
    EncodePngOf(image, how, sink);
  } catch (const Failure& failure) {
    if (sink.readerGone()) throw OutputReaderGone();
    throw Failure(
        failure::kFileAccess,
        QStringLiteral("standard output: cannot be written: %1").arg(failure.description()));
  }
}

}  // namespace keyfade
