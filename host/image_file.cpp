#include "host/image_file.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include "host/exact_writers.h"
#include "imageio/shown_name.h"
#include "imageio/user_image_reader.h"

namespace keyfade {

LoadedImage LoadImageFile(const QString& path) {
  UserImage read = ReadUserImage(path);
  if (read.rgba.isNull()) {
    return {QImage(), QStringLiteral("cannot read %1: %2").arg(ShownFileName(path), read.error),
            false, 1};
  }
  return {std::move(read.rgba), QString(), read.precisionReduced, read.frames};
}

std::optional<QString> SavePng(const QImage& image, const QString& path) {
  return SaveImageFile(image, path, *SaveFormatFor(QStringLiteral("x.png")));
}

std::optional<QString> SaveImageFile(const QImage& image, const QString& path,
                                     const SaveFormat& format) {
  // The rename at the end would put a regular file in place of a FIFO or a device (as root,
  // even /dev/null), so only a regular file, or nothing, may stand at the path.
  const QFileInfo target(path);
  if (target.exists() && !target.isFile()) {
    return QStringLiteral("cannot write %1: it is not a regular file").arg(ShownFileName(path));
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return QStringLiteral("cannot write %1: %2").arg(ShownFileName(path), file.errorString());
  }
  const auto failed = [&](const QString& reason) {
    file.cancelWriting();
    return QStringLiteral("cannot write %1 as %2: %3")
        .arg(ShownFileName(path), format.name, reason);
  };
  if (format.writer == "webp" || format.writer == "tiff") {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (format.writer == "tiff") {
      if (const auto error = WriteTiff(rgba, file.handle())) return failed(*error);
    } else {
      QByteArray encoded;
      if (const auto error = EncodeWebpLossless(rgba, encoded)) return failed(*error);
      if (file.write(encoded) != encoded.size()) return failed(file.errorString());
    }
  } else {
    QImageWriter writer(&file, format.writer);
    if (format.quality >= 0) writer.setQuality(format.quality);
    const bool written = format.keepsAlpha
                             ? writer.write(image)
                             : writer.write(image.convertToFormat(QImage::Format_RGB888));
    if (!written) return failed(writer.errorString());
  }
  if (!file.commit())
    return QStringLiteral("cannot write %1: %2").arg(ShownFileName(path), file.errorString());
  return std::nullopt;
}

}  // namespace keyfade
