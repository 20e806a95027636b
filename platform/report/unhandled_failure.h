#pragma once
// The report of a failure that nothing handled: a modal message box titled
// "Color key to alpha" with the failure's number and description (not shown under the
// offscreen platform), the same line on standard error, then the process ends with status 1.

#include <functional>

#include "platform/failure.h"

namespace keyfade {

// Ends the process, unless a test has installed a recorder: then the recorder gets the
// failure and the call returns, so callers return at once after it.
void ReportUnhandledFailure(const Failure& failure);

// Tests: receive reports instead of ending the process; an empty function restores it.
void SetUnhandledFailureRecorder(std::function<void(const Failure&)> recorder);

}  // namespace keyfade
