#pragma once
// A file's name as a message shows it: control characters (a newline, a tab, an escape)
// written as escapes such as \n, so that a name can neither split a message's line nor
// steer the terminal.

#include <QString>

namespace keyfade {

QString ShownFileName(const QString& name);

}  // namespace keyfade
