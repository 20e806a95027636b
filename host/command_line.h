#pragma once
// The host's command line: pimbrel-host [--wallpaper FILE] [FILE...].
//
// --help and --version are answered before the application object exists, so they need
// no display and no bus. The host holds one image at a time (it owns one name on the bus),
// so of several files it opens the first and names the rest as not opened.

#include <QString>
#include <QStringList>
#include <optional>

namespace keyfade {

struct HostCommandLine {
  bool help = false;
  bool version = false;
  QString wallpaper;  // empty: none
  QStringList files;  // in the order given; only the first is opened
  QString error;      // the first usage error, empty if none
};

// `arguments` without the program's name. Every argument is read, so --help is found after
// an option that is unknown here (such as Qt's own -platform before the application object
// has taken it out); after "--" every argument is a file.
HostCommandLine ParseHostCommandLine(const QStringList& arguments);

// Prints --help or --version on standard output if the command line asks for either, and
// returns the exit status; nothing otherwise.
std::optional<int> AnswerHostInfoRequest(int argc, char** argv);

QString HostHelpText();
QString HostVersionText();

// The line that names the files not opened, empty when there are none.
QString FilesNotOpenedNote(const HostCommandLine& line);

}  // namespace keyfade
