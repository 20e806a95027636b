#pragma once
// Before the application object: whether there is a display to show the window on. Without
// one, Qt's platform plugin aborts the program with advice about reinstalling it; the host
// says instead that no display was found, and exits with 1.

#include <QString>
#include <optional>

namespace keyfade {

// The sentence to print when the platform Qt will use needs a display that the environment
// does not name: no -platform and no QT_QPA_PLATFORM (or xcb) with neither DISPLAY nor
// WAYLAND_DISPLAY set. Nothing when a display may be there.
std::optional<QString> MissingDisplay(int argc, char** argv);

// While it lives, a platform plugin that cannot start (a DISPLAY that names no server) ends
// the program with "pimbrel-host: no display was found: …" and exit status 1, instead of
// Qt's abort. Made just before the application object and let go right after it.
class PlatformFailureGuard {
 public:
  PlatformFailureGuard();
  ~PlatformFailureGuard();
  PlatformFailureGuard(const PlatformFailureGuard&) = delete;
  PlatformFailureGuard& operator=(const PlatformFailureGuard&) = delete;
};

}  // namespace keyfade
