#pragma once
// The bash completion of keyfade-batch, made from the table of options.

#include <QString>

namespace keyfade::batch {

// A script for bash-completion that defines _keyfade_batch and completes keyfade-batch with
// it: the options, the fixed values of those that have them, and image files.
QString BashCompletionScript();

}  // namespace keyfade::batch
