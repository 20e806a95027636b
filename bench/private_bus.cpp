/*
 * Replaces the running process with dbus-run-session, which starts the same command line again;
 * the environment marker keeps that second start from doing so once more.
 */
#include "bench/private_bus.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace keyfade::bench {

void RunInPrivateBus(int argc, char** argv, const char* marker) {
  if (std::getenv(marker) != nullptr) return;
  setenv(marker, "1", 1);
  std::vector<char*> arguments{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
  for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  execvp("dbus-run-session", arguments.data());
  // Reached only when execvp fails.
  std::fprintf(stderr, "%s: dbus-run-session: ", argv[0]);
  std::perror(nullptr);
  std::exit(1);
}

}  // namespace keyfade::bench
