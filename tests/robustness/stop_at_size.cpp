// Preloaded into a writer (LD_PRELOAD) so that a test can hold it at a chosen moment: once a
// write() leaves a regular file under KEYFADE_STOP_UNDER (other than KEYFADE_STOP_EXCEPT) at
// KEYFADE_STOP_AT_BYTES bytes or more, the process stops itself with SIGSTOP, once. The test
// sees it stopped, looks at the files and kills it; nothing depends on how fast either runs.

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Plan {
  std::string under;   // with a trailing '/'
  std::string except;  // a file that never counts
  std::uint64_t atBytes = 0;
  bool armed = false;
};

const Plan& ThePlan() {
  static const Plan plan = [] {
    Plan p;
    const char* under = std::getenv("KEYFADE_STOP_UNDER");
    const char* at = std::getenv("KEYFADE_STOP_AT_BYTES");
    const char* except = std::getenv("KEYFADE_STOP_EXCEPT");
    if (under == nullptr || at == nullptr || *under == '\0') return p;
    p.under = std::string(under) + '/';
    p.except = except != nullptr ? except : "";
    p.atBytes = std::strtoull(at, nullptr, 10);
    p.armed = true;
    return p;
  }();
  return plan;
}

std::atomic<bool> stopped{false};

// After a write to `fd`: stop here when the plan's moment has come.
void StopWhenDue(int fd) {
  const Plan& plan = ThePlan();
  if (!plan.armed || stopped.load(std::memory_order_relaxed)) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (static_cast<std::uint64_t>(info.st_size) < plan.atBytes) return;
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return;
  target[length] = '\0';
  // An unnamed temporary file shows as "<folder>/#<inode> (deleted)": still under the folder.
  if (std::strncmp(target, plan.under.c_str(), plan.under.size()) != 0) return;
  if (plan.except == target) return;
  if (stopped.exchange(true)) return;
  ::raise(SIGSTOP);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t written = next(fd, bytes, size);
  if (written > 0) StopWhenDue(fd);
  return written;
}

extern "C" ssize_t writev(int fd, const struct iovec* pieces, int count) {
  static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  const ssize_t written = next(fd, pieces, count);
  if (written > 0) StopWhenDue(fd);
  return written;
}
