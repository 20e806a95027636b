#pragma once
// Which file each input is written to, and in which format, decided before any image is
// read so that a command line that cannot work as a whole is refused before any output.

#include <QByteArray>
#include <QString>
#include <vector>

#include "batch/batch_options.h"

namespace keyfade::batch {

struct Job {
  QString input;      // "-" is standard input
  QString output;     // "-" is standard output
  QByteArray format;  // the image writer's format
};

struct OutputPlan {
  std::vector<Job> jobs;    // one per input, in the inputs' order
  QString directoryToMake;  // an output directory that does not exist yet, or empty
  QString error;            // bad usage when not empty; then there are no jobs
};

// With one input, -o names the output file, "-" for standard output (PNG), or a directory:
// an existing one or any path ending in "/", made when missing, to write INPUT's base name
// with .png into. With several, -o is a directory, made when missing. Two inputs that would be
// written to the same file are refused, and so is standard input written into a directory,
// which gives it no name.
OutputPlan PlanOutputs(const BatchOptions& options);

}  // namespace keyfade::batch
