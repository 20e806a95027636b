/*
 * Words a failed write as a Failure, and maps errno values to the system's sentences and back.
 */
#include "imageio/write_failure.h"

#include <cerrno>
#include <cstring>

#include "imageio/shown_name.h"

namespace keyfade {
namespace {

// Beyond the highest number glibc names (EHWPOISON, 133).
constexpr int kLastSystemError = 140;

}  // namespace

WriteFailure::WriteFailure(const QString& path, const QString& reason, int systemError)
    : Failure(failure::kFileAccess,
              QStringLiteral("%1: cannot be written: %2").arg(ShownFileName(path), reason)),
      systemError_(systemError) {}

QString SystemErrorText(int systemError) {
  // Copied at once, since a later strerror call may overwrite its buffer.
  return QString::fromLocal8Bit(std::strerror(systemError));
}

int SystemErrorNamed(const QString& reason) {
  if (reason.isEmpty()) return 0;
  // Only an exact match counts, so `reason` must be worded in the current locale.
  for (int number = 1; number <= kLastSystemError; ++number)
    if (SystemErrorText(number) == reason) return number;
  return 0;
}

}  // namespace keyfade
