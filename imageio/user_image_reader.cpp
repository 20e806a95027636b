#include "imageio/user_image_reader.h"

#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/memory_budget.h"

namespace keyfade {
namespace {

// Collects the warnings that Qt's image readers log while one image is read. The JPEG
// reader logs damaged or missing data this way and still hands back an image, with the
// missing part filled in; every other message goes on to the previous handler.
class ReaderWarnings {
 public:
  ReaderWarnings() {
    current_ = this;
    previous_ = qInstallMessageHandler(&ReaderWarnings::Handle);
  }
  ~ReaderWarnings() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  ReaderWarnings(const ReaderWarnings&) = delete;
  ReaderWarnings& operator=(const ReaderWarnings&) = delete;

  const QStringList& warnings() const { return warnings_; }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool fromReader =
        context.category != nullptr && std::strncmp(context.category, "qt.gui.imageio", 14) == 0;
    if (current_ != nullptr && fromReader && type != QtDebugMsg && type != QtInfoMsg) {
      current_->warnings_.append(text);
      return;
    }
    if (current_ != nullptr && current_->previous_ != nullptr) {
      current_->previous_(type, context, text);
    }
  }

  static inline ReaderWarnings* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  QStringList warnings_;
};

UserImage Failed(ImageReadFailure failure, QString error) {
  UserImage result;
  result.failure = failure;
  result.error = std::move(error);
  return result;
}

// Opens without blocking (a FIFO would wait for a writer) and keeps only a regular file.
// Returns the descriptor, or -1 with `failure` set.
int OpenRegularFile(const QString& path, UserImage& failure) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      failure = Failed(ImageReadFailure::NotFound, QStringLiteral("no such file"));
    } else {
      failure = Failed(ImageReadFailure::NoAccess,
                       QStringLiteral("cannot be opened: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    failure = Failed(ImageReadFailure::NoAccess, QStringLiteral("not a regular file"));
    return -1;
  }
  return fd;
}

bool PrecisionAbove8Bits(QImage::Format format) {
  switch (format) {
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
      return true;
    default:
      return false;
  }
}

UserImage Read(QImageReader& reader) {
  const std::uint64_t budget = ImageMemoryBudgetBytes();
  // Qt's own limit applies to the decoded image in the reader's format (8 bytes a pixel for
  // a 16-bit PNG); the budget is what this machine allows, so the reader gets all of it.
  const std::uint64_t budgetMegabytes = budget / (1024 * 1024);
  QImageReader::setAllocationLimit(
      static_cast<int>(std::min<std::uint64_t>(budgetMegabytes, INT_MAX)));
  if (!reader.canRead()) {
    return Failed(ImageReadFailure::NotAnImage, QStringLiteral("not an image of a known format"));
  }
  const QSize size = reader.size();
  if (size.isValid()) {
    // The decoded image and its 8-bit RGBA copy exist together for a moment.
    const int sourceBytesPerPixel = PrecisionAbove8Bits(reader.imageFormat()) ? 8 : 4;
    const std::uint64_t needed =
        std::uint64_t(size.width()) * std::uint64_t(size.height()) * (4 + sourceBytesPerPixel);
    if (needed > budget) {
      return Failed(ImageReadFailure::TooLarge,
                    QStringLiteral("at %1 x %2 pixels it needs %3 of memory to open, more than "
                                   "this machine's limit of %4 for one image")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(ByteSizeText(needed), ByteSizeText(budget)));
    }
  }

  QImage image;
  QStringList warnings;
  {
    const ReaderWarnings collector;
    image = reader.read();
    warnings = collector.warnings();
  }
  if (image.isNull()) {
    return Failed(ImageReadFailure::Damaged,
                  QStringLiteral("cannot be read as an image: %1").arg(reader.errorString()));
  }
  if (!warnings.isEmpty()) {
    return Failed(ImageReadFailure::Damaged,
                  QStringLiteral("holds damaged image data: %1").arg(warnings.first()));
  }
  UserImage result;
  result.precisionReduced = PrecisionAbove8Bits(image.format());
  result.rgba = image.convertToFormat(QImage::Format_RGBA8888);
  if (result.rgba.isNull()) {
    return Failed(ImageReadFailure::TooLarge, QStringLiteral("too large to hold in memory"));
  }
  return result;
}

}  // namespace

UserImage ReadUserImage(const QString& path) {
  UserImage failure;
  const int fd = OpenRegularFile(path, failure);
  if (fd < 0) return failure;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
    ::close(fd);
    return Failed(ImageReadFailure::NoAccess,
                  QStringLiteral("cannot be opened: %1").arg(file.errorString()));
  }
  QImageReader reader(&file);
  // The content decides: a PNG named .jpg is still read as PNG.
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  return Read(reader);
}

UserImage ReadUserImage(QIODevice& device) {
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  return Read(reader);
}

}  // namespace keyfade
