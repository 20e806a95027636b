/*
 * Loads an image file into a LoadedImage and saves a QImage through WriteImageAtomically. Failure
 * comes back as a sentence to show: loading puts it beside a null image, and saving returns it,
 * with an empty optional when the file was written.
 */
#include "host/image_file.h"

#include <QThread>
#include <algorithm>
#include <new>

#include "imageio/shown_name.h"
#include "imageio/user_image_reader.h"
#include "imageio/write_image.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

// keyfade-batch's default level, so that both write the same PNG bytes.
constexpr int kSaveCompression = 6;

}  // namespace

LoadedImage LoadImageFile(const QString& path) {
  UserImage read = ReadUserImage(path);
  if (read.rgba.isNull()) {
    return {QImage(), QStringLiteral("%1: %2").arg(ShownFileName(path), read.error), false, 1};
  }
  return {std::move(read.rgba), QString(), read.precisionReduced, read.frames};
}

std::optional<QString> SavePng(const QImage& image, const QString& path) {
  // Only the extension of this made-up name matters; png is in the format table, so the optional
  // holds a value and can be dereferenced.
  return SaveImageFile(image, path, *SaveFormatFor(QStringLiteral("x.png")));
}

std::optional<QString> SaveImageFile(const QImage& image, const QString& path,
                                     const SaveFormat& format,
                                     const std::function<void(int rows)>& rowsDone) {
  if (image.isNull())
    return QStringLiteral("cannot write %1: there is no image").arg(ShownFileName(path));
  WriteSettings how;
  how.format = format.writer;
  how.compression = kSaveCompression;
  // Every core but one: the window keeps one to answer on while a large PNG is deflated.
  how.threads = std::max(1, QThread::idealThreadCount() - 1);
  how.quickWebp = true;
  how.quality = format.quality;
  how.rowsDone = rowsDone;
  try {
    const QImage written =
        image.convertToFormat(format.keepsAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The source was checked for null above, so a null result means the conversion got no memory;
    // thrown as bad_alloc, it shares the message below with the writer's own shortage.
    if (written.isNull()) throw std::bad_alloc();
    WriteImageAtomically(written, path, how);
  } catch (const Failure& failure) {
    return failure.description();
  } catch (const std::bad_alloc&) {
    return QStringLiteral("%1: cannot be written: not enough memory").arg(ShownFileName(path));
  }
  return std::nullopt;
}

}  // namespace keyfade
