// keyfade-batch: the keying engine from the command line.

#include <QCoreApplication>

#include "batch/batch_run.h"
#include "keying/sleeping_idle_threads.h"

int main(int argc, char* argv[]) {
  // Files are keyed side by side and frames one after another, each with its own parallel
  // passes: an idle pass's threads must not spin on the cores that the others need.
  keyfade::PreferSleepingIdleThreads(argv);
  // Image reading needs the plug-ins that an application finds; no display is needed.
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  return keyfade::batch::RunBatch(arguments);
}
