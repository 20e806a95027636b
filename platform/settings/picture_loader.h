#pragma once
// Loads a picture file with Qt's image readers (PNG, JPEG, BMP, GIF, ...), their
// allocation limit left on, so that a file declaring a huge size is refused rather than
// allocated. Only a regular file is read: a directory, FIFO or device, which could block
// or never end, is refused before anything is read from it.

#include <QImage>
#include <QString>

namespace keyfade {

// The picture in the file at `path`. Throws Failure: no such file or one that cannot be
// opened (53), not a regular file or no picture that can be read (481).
QImage LoadPicture(const QString& path);

}  // namespace keyfade
