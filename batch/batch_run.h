#pragma once
// The whole run of the batch tool: from the command line's words to the exit status.

#include <QStringList>
#include <set>

#include "batch/batch_options.h"
#include "batch/output_plan.h"
#include "batch/progress_bar.h"
#include "batch/same_file.h"

namespace keyfade::batch {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailedFile = 1;  // an input could not be read or an output written
inline constexpr int kExitBadUsage = 2;

// Keys one input into its output. Throws Failure; writes nothing unless it succeeds, and
// never an output that is one of `inputs`, the files of every input of the run.
void RunJob(const Job& job, const BatchOptions& options, const std::set<FileIdentity>& inputs,
            ProgressBar& progress);

// Parses `arguments` (those after the program's name), prints help, the version or a
// message to standard output or standard error, keys every input and gives the exit
// status. One failed input is reported and the others are still done.
int RunBatch(const QStringList& arguments);

}  // namespace keyfade::batch
