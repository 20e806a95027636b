#pragma once
// Starting a program that outlives this one's interest in it (the filter).
//
// QProcess::startDetached forks, which copies this process's page tables: with a large image
// open that costs tens of milliseconds before the program even starts. posix_spawn starts it
// without the copy.

#include <QString>

namespace keyfade {

// Starts `program` without arguments, with this process's environment and folder. Its exit
// is collected on a thread of its own, so that it leaves no zombie. False when it could not
// be started.
bool SpawnDetached(const QString& program);

}  // namespace keyfade
