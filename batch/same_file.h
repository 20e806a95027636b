#pragma once
// Whether two paths name one file, through symbolic and hard links alike.

#include <QString>

namespace keyfade::batch {

// False when either path names no existing file.
bool IsSameFile(const QString& first, const QString& second);

}  // namespace keyfade::batch
