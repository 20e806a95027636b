// Writes keyfade-batch's bash completion to standard output, for the build to install.

#include <cstdio>

#include "batch/completion_script.h"

int main() {
  std::fputs(keyfade::batch::BashCompletionScript().toUtf8().constData(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
