#include "imageio/user_image_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "imageio/png_structure.h"
#include "platform/memory_budget.h"

namespace keyfade {
namespace {

// Qt's image readers log what they meet while one image is read. Warnings mean damage: the
// JPEG reader logs missing data this way and still hands back an image with the gap filled
// in. Information messages are libpng's warnings about a file it read anyway. One handler is
// installed once for the process; each thread that reads collects into its own list, so that
// files can be read on several threads at once. Every other message goes on to the handler
// that was there before.
//
// libtiff, under Qt's TIFF reader, prints its own lines unless given handlers, which are
// process-wide: during a read, its warnings (about a file it reads anyway) are dropped and
// its errors kept to explain a failed read; outside one, both go where they went before.
class ReaderWarnings {
 public:
  ReaderWarnings() {
    static std::once_flag installed;
    std::call_once(installed, [] {
      previous_ = qInstallMessageHandler(&ReaderWarnings::Handle);
      previousTiffError_ = TIFFSetErrorHandler(&ReaderWarnings::TiffError);
      previousTiffWarning_ = TIFFSetWarningHandler(&ReaderWarnings::TiffWarning);
    });
    current_ = this;
  }
  ~ReaderWarnings() { current_ = nullptr; }
  ReaderWarnings(const ReaderWarnings&) = delete;
  ReaderWarnings& operator=(const ReaderWarnings&) = delete;

  const QStringList& warnings() const { return warnings_; }
  const QStringList& notes() const { return notes_; }
  const QStringList& libraryErrors() const { return libraryErrors_; }

 private:
  static void TiffError(const char* module, const char* format, va_list arguments) {
    if (current_ == nullptr) {
      if (previousTiffError_ != nullptr) previousTiffError_(module, format, arguments);
      return;
    }
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    current_->libraryErrors_.append(QString::fromLocal8Bit(text));
  }
  static void TiffWarning(const char* module, const char* format, va_list arguments) {
    if (current_ == nullptr && previousTiffWarning_ != nullptr) {
      previousTiffWarning_(module, format, arguments);
    }
  }

  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool fromReader =
        context.category != nullptr && std::strncmp(context.category, "qt.gui.imageio", 14) == 0;
    if (current_ != nullptr && fromReader) {
      if (type == QtInfoMsg) {
        current_->notes_.append(text);
      } else if (type != QtDebugMsg) {
        current_->warnings_.append(text);
      }
      return;
    }
    // The plug-ins' own lines (the MNG reader's, in the default category) during a read
    // on this thread: kept to explain a failed read, never printed.
    const bool fromPlugIn = context.category == nullptr ||
                            std::strcmp(context.category, "default") == 0 ||
                            std::strncmp(context.category, "qt.imageformats", 15) == 0;
    if (current_ != nullptr && fromPlugIn) {
      if (type != QtDebugMsg && type != QtInfoMsg) current_->libraryErrors_.append(text);
      return;
    }
    if (previous_ != nullptr) previous_(type, context, text);
  }

  static inline thread_local ReaderWarnings* current_ = nullptr;
  static inline QtMessageHandler previous_ = nullptr;
  static inline TIFFErrorHandler previousTiffError_ = nullptr;
  static inline TIFFErrorHandler previousTiffWarning_ = nullptr;
  QStringList warnings_;
  QStringList notes_;
  QStringList libraryErrors_;
};

// What libpng said about a file it read anyway, in plain words, or nothing when it is
// harmless: an ICC profile that libpng knows to be slightly wrong (several common editors
// write one) is ignored and the image is as it should be.
QStringList NotesOf(const QStringList& readerNotes) {
  QStringList notes;
  for (QString text : readerNotes) {
    if (text.contains(QLatin1String("iCCP")) || text.contains(QLatin1String("sRGB"))) continue;
    text.remove(QLatin1String("libpng warning: "));
    notes.append(QStringLiteral("the PNG reader passed over a flaw in the file (%1)").arg(text));
  }
  notes.removeDuplicates();
  return notes;
}

std::atomic<std::uint64_t> userImageBudget{0};  // 0: not set, half of physical memory

std::uint64_t Budget() {
  const std::uint64_t set = userImageBudget.load(std::memory_order_relaxed);
  return set != 0 ? set : ImageMemoryBudgetBytes();
}

// Qt's own limit applies to the decoded image in the reader's format (8 bytes a pixel for a
// 16-bit PNG); the budget is what this machine allows, so the reader gets all of it. The
// limit is process-wide, so it is only ever raised, under a lock.
void RaiseAllocationLimit(std::uint64_t budget) {
  static std::mutex lock;
  const int megabytes = static_cast<int>(std::min<std::uint64_t>(budget / (1024 * 1024), INT_MAX));
  const std::lock_guard<std::mutex> guard(lock);
  if (QImageReader::allocationLimit() < megabytes) QImageReader::setAllocationLimit(megabytes);
}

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
      failure = Failed(
          ImageReadFailure::NoAccess,
          QStringLiteral("cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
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
  const std::uint64_t budget = Budget();
  RaiseAllocationLimit(budget);
  // The header's chunks (an ICC profile, say) are read before the pixels: the collector
  // hears the reader from its first look at the file.
  const ReaderWarnings collector;
  if (!reader.canRead()) {
    return Failed(ImageReadFailure::NotAnImage, QStringLiteral("not an image of a known format"));
  }
  // Animations and multi-page files: only the first frame is read. Asked before the size:
  // once the TIFF reader has read its header, it counts one page.
  const int frames = std::max(1, reader.imageCount());
  if (reader.format() == "png" && reader.device() != nullptr) {
    if (const auto damage = PngStructureDamage(*reader.device(), PngExtent::Whole)) {
      return Failed(ImageReadFailure::Damaged, *damage);
    }
  }
  const QSize size = reader.size();
  if (size.isValid()) {
    const std::uint64_t needed =
        UserImageBytesNeeded(size, PrecisionAbove8Bits(reader.imageFormat()));
    if (needed > budget) {
      return Failed(ImageReadFailure::TooLarge,
                    QStringLiteral("at %1 x %2 pixels it needs %3 of memory to open, more than "
                                   "this machine's limit of %4 for one image")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(ByteSizeText(needed), ByteSizeText(budget)));
    }
  }

  QImage image = reader.read();
  const QStringList warnings = collector.warnings();
  const QStringList notes = collector.notes();
  if (image.isNull()) {
    QString error = QStringLiteral("cannot be read as an image: %1").arg(reader.errorString());
    if (!collector.libraryErrors().isEmpty()) {
      error += QStringLiteral(" (%1)").arg(collector.libraryErrors().last());
    }
    return Failed(ImageReadFailure::Damaged, error);
  }
  if (!warnings.isEmpty()) {
    return Failed(ImageReadFailure::Damaged,
                  QStringLiteral("holds damaged image data: %1").arg(warnings.first()));
  }
  // Not every plug-in keeps to Qt's allocation limit (the MNG reader does not), and some
  // tell no size before decoding: the decoded image is held to the budget too.
  if (UserImageBytesNeeded(image.size(), PrecisionAbove8Bits(image.format())) > budget) {
    return Failed(ImageReadFailure::TooLarge,
                  QStringLiteral("at %1 x %2 pixels it needs more than this machine's limit of "
                                 "%3 for one image")
                      .arg(image.width())
                      .arg(image.height())
                      .arg(ByteSizeText(budget)));
  }
  UserImage result;
  result.frames = frames;
  result.precisionReduced = PrecisionAbove8Bits(image.format());
  result.notes = NotesOf(notes);
  // In place where the depth stays 4 bytes a pixel, so that no second copy is made.
  image.convertTo(QImage::Format_RGBA8888);
  result.rgba = std::move(image);
  if (result.rgba.isNull() || result.rgba.format() != QImage::Format_RGBA8888) {
    result.rgba = QImage();
    return Failed(ImageReadFailure::TooLarge, QStringLiteral("too large to hold in memory"));
  }
  return result;
}

}  // namespace

void SetUserImageBudget(std::uint64_t bytes) {
  userImageBudget.store(bytes, std::memory_order_relaxed);
  RaiseAllocationLimit(Budget());
}

std::uint64_t UserImageBudget() { return Budget(); }

std::uint64_t UserImageBytesNeeded(QSize size, bool above8Bits) {
  // The decoded image and its 8-bit RGBA copy exist together for a moment.
  const int sourceBytesPerPixel = above8Bits ? 8 : 4;
  return std::uint64_t(size.width()) * std::uint64_t(size.height()) * (4 + sourceBytesPerPixel);
}

std::optional<UserImageHeader> ReadUserImageHeader(const QString& path) {
  UserImage failure;
  const int fd = OpenRegularFile(path, failure);
  if (fd < 0) return std::nullopt;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  const ReaderWarnings quiet;  // what it says is said when the image is read
  // The header reader would stop at damage in the chunks before the image data, and print.
  if (PngStructureDamage(file, PngExtent::Header)) return std::nullopt;
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  return UserImageHeader{size, PrecisionAbove8Bits(reader.imageFormat())};
}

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
  if (file.size() == 0)
    return Failed(ImageReadFailure::NotAnImage, QStringLiteral("the file is empty"));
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
