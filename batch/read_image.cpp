/*
 * Loads an image file as 8-bit RGBA through a descriptor that is opened and checked here.
 * ReadRgbaImage lets the reader recognise the content, compares the size with the allocation limit
 * before decoding, then decodes while a ReaderWarnings gathers what is logged. A failing step
 * throws Failure, and a gathered warning counts as damaged data even when an image came back. The
 * message handler belongs to the whole process and current_ is a single pointer, so only one
 * ReaderWarnings may exist at a time.
 */
#include "batch/read_image.h"

#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"

namespace keyfade::batch {
namespace {

// Collects the warnings that Qt's image readers log while one image is read. The JPEG
// reader logs damaged or missing data this way and still hands back an image, with the
// missing part filled in; every other message goes on to the previous handler.
class ReaderWarnings {
 public:
  ReaderWarnings() {
    // Set before the handler is installed, so that the first message already finds its collector.
    current_ = this;
    previous_ = qInstallMessageHandler(&ReaderWarnings::Handle);
  }
  ~ReaderWarnings() {
    // The reverse of the constructor's order: Handle is replaced before the pointer it reads is
    // cleared.
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  ReaderWarnings(const ReaderWarnings&) = delete;
  ReaderWarnings& operator=(const ReaderWarnings&) = delete;

  const QStringList& warnings() const { return warnings_; }

 private:
  // Static because Qt takes a plain function pointer; the object is reached through current_.
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Compares the 14 characters of the prefix only, so subcategories such as qt.gui.imageio.jpeg
    // match too.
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

// Opens without blocking (a FIFO would wait for a writer) and keeps only a regular file.
int OpenRegularFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Kept at once, since later calls may change errno before the message is built.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      throw Failure(failure::kFileNotFound, QStringLiteral("\"%1\": no such file").arg(path));
    }
    throw Failure(failure::kFileAccess, QStringLiteral("\"%1\" cannot be opened: %2")
                                            .arg(path, QString::fromLocal8Bit(std::strerror(error))));
  }
  struct stat info {};
  // Asks about the open descriptor, not the path, so the answer holds for the very file that will
  // be read. It is closed before the throw because no caller receives it.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw Failure(failure::kFileAccess, QStringLiteral("\"%1\" is not a regular file").arg(path));
  }
  return fd;
}

void RefuseAboveAllocationLimit(const QString& path, const QSize& size) {
  const int limitMegabytes = QImageReader::allocationLimit();
  if (limitMegabytes <= 0 || !size.isValid()) return;  // 0 turns the limit off
  // Widening the first factor makes the whole product 64-bit. 20000 x 10000 pixels need
  // 800,000,000 bytes, which is above a limit of 256 MB (268,435,456 bytes).
  const qint64 bytes = qint64{size.width()} * size.height() * 4;
  if (bytes > qint64{limitMegabytes} * 1024 * 1024) {
    throw Failure(failure::kOutOfMemory,
                  QStringLiteral("\"%1\" is %2 x %3 pixels, larger than the image reader's "
                                 "limit of %4 MB")
                      .arg(path)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(limitMegabytes));
  }
}

}  // namespace

QImage ReadRgbaImage(const QString& path) {
  QFile file;
  // AutoCloseHandle passes the descriptor to the QFile, which closes it on every way out, a throw
  // included.
  if (!file.open(OpenRegularFile(path), QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
    throw Failure(failure::kFileAccess,
                  QStringLiteral("\"%1\" cannot be opened: %2").arg(path, file.errorString()));
  }
  QImageReader reader(&file);
  // The content decides: a PNG named .jpg is still read as PNG.
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) {
    throw Failure(failure::kInvalidPicture,
                  QStringLiteral("\"%1\" is not an image of a known format").arg(path));
  }
  // An invalid size, from a reader that cannot tell it before decoding, passes this check.
  RefuseAboveAllocationLimit(path, reader.size());

  QImage image;
  QStringList warnings;
  {
    // The block limits the collector to the decode; the warnings are copied out before it is
    // destroyed and the previous handler returns.
    const ReaderWarnings collector;
    image = reader.read();
    warnings = collector.warnings();
  }
  // Tested before the warnings, so a failed decode is reported with the reader's own error.
  if (image.isNull()) {
    throw Failure(failure::kInvalidPicture, QStringLiteral("\"%1\" cannot be read as an image: %2")
                                                .arg(path, reader.errorString()));
  }
  if (!warnings.isEmpty()) {
    throw Failure(failure::kInvalidPicture,
                  QStringLiteral("\"%1\" holds damaged image data: %2").arg(path, warnings.first()));
  }
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull()) {
    throw Failure(failure::kOutOfMemory,
                  QStringLiteral("\"%1\" is too large to hold in memory").arg(path));
  }
  return rgba;
}

}  // namespace keyfade::batch
