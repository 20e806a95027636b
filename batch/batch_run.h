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

// Parses `arguments` (those after the program's name), prints help, the version or a
// message to standard output or standard error, keys every input and gives the exit
// status. One failed input is reported and the others are still done. Files are keyed
// side by side (-j) within the memory budget; the outputs, the messages and their order,
// and the exit status are the same for every -j.
int RunBatch(const QStringList& arguments);

}  // namespace keyfade::batch
