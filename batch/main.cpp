// keyfade-batch: the keying engine from the command line.

#include <QCoreApplication>

#include "batch/batch_run.h"

int main(int argc, char* argv[]) {
  // Image reading needs the plug-ins that an application finds; no display is needed.
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  return keyfade::batch::RunBatch(arguments);
}
