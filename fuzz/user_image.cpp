// ReadUserImage over any bytes, the way every file a person opens reaches the programs: from
// an open device (standard input) or from a path (here a memory file named through
// /proc/self/fd), with a small image budget so that a header that claims a huge image is
// refused before decoding. Whatever the bytes, the read either gives an 8-bit RGBA image
// within the budget and no failure, or no image, a failure and words that say why.

#include <sys/mman.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "imageio/user_image_reader.h"

namespace {

constexpr std::uint64_t kBudget = 16 * 1024 * 1024;

[[noreturn]] void Wrong(const char* what) {
  std::fprintf(stderr, "user image: %s\n", what);
  std::abort();
}

void Check(const keyfade::UserImage& image) {
  if (image.failure == keyfade::ImageReadFailure::None) {
    if (image.rgba.isNull()) Wrong("no failure, yet no image");
    if (image.rgba.format() != QImage::Format_RGBA8888) Wrong("the image is not 8-bit RGBA");
    if (!image.error.isEmpty()) Wrong("an image with an error");
    // Qt's own limit, raised to the budget, bounds an image whose header tells no size.
    const std::uint64_t bytes = std::uint64_t(image.rgba.width()) * image.rgba.height() * 4;
    if (bytes > kBudget) Wrong("the image is over budget");
  } else {
    if (!image.rgba.isNull()) Wrong("a failure, yet an image");
    if (image.error.isEmpty()) Wrong("a failure without words");
  }
  for (const QString& note : image.notes) {
    if (note.isEmpty()) Wrong("an empty note");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool budgetSet = [] {
    keyfade::SetUserImageBudget(kBudget);
    return true;
  }();
  (void)budgetSet;
  if (size == 0) return 0;
  const bool fromPath = (data[0] & 1) != 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  if (!fromPath) {
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly)) Wrong("cannot open a buffer");
    Check(keyfade::ReadUserImage(device));
    return 0;
  }
  const int fd = memfd_create("fuzz-image", MFD_CLOEXEC);
  if (fd < 0) Wrong("memfd_create failed");
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n <= 0) Wrong("cannot fill a memory file");
    done += n;
  }
  Check(keyfade::ReadUserImage(QStringLiteral("/proc/self/fd/%1").arg(fd)));
  if (const auto header =
          keyfade::ReadUserImageHeader(QStringLiteral("/proc/self/fd/%1").arg(fd))) {
    if (!header->size.isValid()) Wrong("a header with an invalid size");
  }
  close(fd);
  return 0;
}
