#include "imageio/write_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <cerrno>

#include "imageio/alpha_encoders.h"
#include "imageio/byte_sink.h"
#include "imageio/png_encoder.h"
#include "imageio/png_pieces.h"
#include "imageio/shown_name.h"
#include "imageio/write_failure.h"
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

// A failure that Qt's file reports in words: the number comes back from its sentence.
[[noreturn]] void CannotWrite(const QString& path, const QString& reason) {
  throw WriteFailure(path, reason, SystemErrorNamed(reason));
}

// Qt's own writers, for the formats that hold no alpha (a mask) or that need none. They
// encode into memory: a writer that meets a failing device says only "Unknown error", so
// the bytes go to the file's descriptor afterwards, where a failure keeps its errno.
void WriteWithQt(const QImage& image, QSaveFile& file, const WriteSettings& how) {
  QByteArray encoded;
  {
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, how.format);
    if (how.quality >= 0) writer.setQuality(how.quality);
    if (!writer.write(image)) {
      file.cancelWriting();
      CannotWrite(file.fileName(), writer.errorString());
    }
  }
  DescriptorSink sink(file.handle());
  if (!file.flush() || !sink.Write(reinterpret_cast<const std::uint8_t*>(encoded.constData()),
                                   static_cast<std::size_t>(encoded.size()))) {
    file.cancelWriting();
    throw WriteFailure(file.fileName(), sink.error(), sink.systemError());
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
    // Straight to the file's descriptor (the save file has buffered nothing yet), so that a
    // failure keeps its errno.
    DescriptorSink sink(file.handle());
    try {
      EncodePngOf(image, how, sink);
    } catch (const Failure& failure) {
      file.cancelWriting();
      throw WriteFailure(path, failure.description(), sink.systemError());
    }
  } else if (how.format == "webp") {
    EncodeWebp(image, file, how.quickWebp ? WebpEffort::Quick : WebpEffort::Standard);
    if (how.rowsDone) how.rowsDone(image.height());
  } else if (how.format == "tiff") {
    EncodeTiff(image, how.compression, file, how.rowsDone);
  } else {
    WriteWithQt(image, file, how);
  }
  // A file system that allocates late (NFS, a quota) may say it is full only when the data
  // goes to the disk: make it say so here, with its number, before the rename.
  if (!file.flush()) CannotWrite(path, file.errorString());
  if (::fdatasync(file.handle()) != 0) {
    const int error = errno;
    file.cancelWriting();
    throw WriteFailure(path, SystemErrorText(error), error);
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
