#pragma once
// Which file each input is written to, and in which format, decided before any image is
// read so that a command line that cannot work as a whole is refused before any output.

#include <QByteArray>
#include <QString>
#include <vector>

#include "batch/batch_options.h"

namespace keyfade::batch {

struct Job {
  QString input;
  QString output;
  QByteArray format;  // the image writer's format
};

struct OutputPlan {
  std::vector<Job> jobs;  // one per input, in the inputs' order
  QString error;          // bad usage when not empty; then there are no jobs
};

// With one input, -o names the output file, or an existing directory (or a path ending in
// "/") to write INPUT's base name with .png into. With several, -o must be an existing
// directory. Two inputs that would be written to the same file are refused.
OutputPlan PlanOutputs(const BatchOptions& options);

}  // namespace keyfade::batch
