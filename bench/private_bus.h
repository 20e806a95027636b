#pragma once
// Benchmarks that start programs on the bus run inside a session bus of their own, so that
// the user's session is never touched.

namespace keyfade::bench {

// On the first call, runs this program again inside dbus-run-session with `marker` set in
// its environment, and does not return (unless dbus-run-session cannot be started: then it
// prints why and ends with status 1). Inside that bus, `marker` is set and it returns at once.
void RunInPrivateBus(int argc, char** argv, const char* marker);

}  // namespace keyfade::bench
