#pragma once
// Reading a person's own image (the host's File → Open, the batch tool's inputs) into the
// working format: non-premultiplied 8-bit RGBA, so that the colour under an alpha of 0
// survives, with EXIF orientation applied before anything else sees the pixels. Any image
// that fits the machine's image budget (half of physical memory) is read, not only those
// under Qt's default reader limit of 128 MB.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QIODevice;

namespace keyfade {

enum class ImageReadFailure {
  None,
  NotFound,    // no such file
  NoAccess,    // exists but cannot be opened, or is not a regular file (never opened: a FIFO
               // or device could block)
  NotAnImage,  // no reader knows its format
  Damaged,     // its data is damaged (a truncated JPEG, say)
  TooLarge,    // more than the image budget, told from the header before decoding
};

struct UserImage {
  QImage rgba;                    // Format_RGBA8888; null when the image could not be read
  bool precisionReduced = false;  // the file had more than 8 bits a channel
  ImageReadFailure failure = ImageReadFailure::None;
  QString error;      // plain words, without the file's name: "no such file"
  QStringList notes;  // what a reader passed over, in plain words, once each;
                      // harmless remarks are left out
  int frames = 1;     // the frames or pages the file holds; only the first is read
};

// The most one image may take while it is read; by default half of physical memory. Safe to
// call while other threads read.
void SetUserImageBudget(std::uint64_t bytes);
std::uint64_t UserImageBudget();

// The memory that reading an image of `size` takes at its peak.
std::uint64_t UserImageBytesNeeded(QSize size, bool above8Bits);

struct UserImageHeader {
  QSize size;               // before EXIF orientation
  bool above8Bits = false;  // more than 8 bits a channel
};
// The size that the file's header gives, without decoding it; none when the file is not a
// regular file or its header tells no size.
std::optional<UserImageHeader> ReadUserImageHeader(const QString& path);

// Safe to call on several threads at once.
UserImage ReadUserImage(const QString& path);

// Reads from an open device, such as standard input; `device` must stay open for the call.
UserImage ReadUserImage(QIODevice& device);

}  // namespace keyfade
