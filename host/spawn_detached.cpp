/*
 * Spawns the program, then leaves a detached thread blocked in waitpid to reap it.
 */
#include "host/spawn_detached.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QFile>
#include <cerrno>
#include <thread>

extern char** environ;

namespace keyfade {

bool SpawnDetached(const QString& program) {
  const QByteArray path = QFile::encodeName(program);
  char* const arguments[] = {const_cast<char*>(path.constData()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.constData(), nullptr, nullptr, arguments, environ) != 0) return false;
  std::thread([pid] {
    // EINTR means a signal cut the wait short, so only that error retries.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace keyfade
