#pragma once
// For programs that run the keying pass between other work (the filter, and the benchmark
// that plays it): the pass's idle threads should sleep, not spin.
//
// Left to its default, libgomp keeps every thread of a parallel region spinning for some
// milliseconds after it ends. In the filter that is exactly when the host needs a core to
// take the new alpha plane, so a live update waited on the filter's own idle threads.
// libgomp reads its settings once, as it is loaded, before main runs; so when
// OMP_WAIT_POLICY is not set, this sets it to "passive" and runs the program again with the
// same arguments. A user's own setting stands; if the program cannot be run again it goes on
// as it is. Call it first in main, before anything else has started.

namespace keyfade {

void PreferSleepingIdleThreads(char** argv);

}  // namespace keyfade
