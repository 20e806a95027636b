#pragma once
// Reading a person's own image (the host's File → Open, the batch tool's inputs) into the
// working format: non-premultiplied 8-bit RGBA, so that the colour under an alpha of 0
// survives, with EXIF orientation applied before anything else sees the pixels. Any image
// that fits the machine's image budget (half of physical memory) is read, not only those
// under Qt's default reader limit of 128 MB.

#include <QImage>
#include <QString>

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
  QImage rgba;                     // Format_RGBA8888; null when the image could not be read
  bool precisionReduced = false;   // the file had more than 8 bits a channel
  ImageReadFailure failure = ImageReadFailure::None;
  QString error;                   // plain words, without the file's name: "no such file"
};

UserImage ReadUserImage(const QString& path);

// Reads from an open device, such as standard input; `device` must stay open for the call.
UserImage ReadUserImage(QIODevice& device);

}  // namespace keyfade
