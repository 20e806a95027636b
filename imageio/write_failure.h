#pragma once
// An image file that cannot be written: a Failure (kFileAccess) whose description reads
// "name: cannot be written: reason", and which keeps the system's error number behind the
// reason (ENOSPC when the disk is full), so that a front end can hand it on, as Python's
// OSError.errno. Every format words a system error alike: the system's own sentence
// ("No space left on device").

#include <QString>

#include "platform/failure.h"

namespace keyfade {

class WriteFailure : public Failure {
 public:
  // `systemError` is the errno value behind `reason`, 0 when the cause was not the system's
  // (an image the encoder refused, a path that is not a regular file).
  WriteFailure(const QString& path, const QString& reason, int systemError);

  int systemError() const { return systemError_; }

 private:
  int systemError_;
};

// The system's sentence for an error number, as Qt's file errors word it.
QString SystemErrorText(int systemError);
// The error number whose sentence is `reason` (a Qt file error's text), 0 when none is.
int SystemErrorNamed(const QString& reason);

}  // namespace keyfade
