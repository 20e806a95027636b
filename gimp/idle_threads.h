#pragma once
// The keying's idle threads between one keying and the next.
//
// Left to its default, libgomp keeps the threads of a parallel region spinning for a while
// after it ends, taking cores from GIMP and the X server just when they draw the result.
// libgomp reads OMP_WAIT_POLICY only as it is loaded, before main, so setting it would take
// a second exec of the plug-in; ending the idle threads after each keying needs none.

namespace keyfade::gimp {

// Ends the idle threads; the next keying starts them again.
void ReleaseIdleThreads();

}  // namespace keyfade::gimp
