#pragma once
// A failure before the window is up: the sentence goes to standard error, and when no one
// reads standard error (a start from the desktop's menu or a file manager), a message box
// shows it too.

#include <QString>

namespace keyfade {

// Whether standard error is a terminal, where the sentence is seen.
bool StandardErrorIsTerminal();

// Prints "pimbrel-host: <sentence>" and, unless `terminal`, shows it in a box until it is
// closed. Returns the exit status, 1. Needs the application object for the box.
int ReportStartUpFailure(const QString& sentence, bool terminal);

}  // namespace keyfade
