/*
 * Reads the host's arguments and makes the texts it prints about itself. One parser fills a plain
 * record, errors included, and prints nothing. The early answer to --help and --version runs it
 * over the raw argv and acts on those two flags alone; the note on unopened files is made from the
 * same kind of record.
 */
#include "host/command_line.h"

#include <cstdio>

#include "imageio/shown_name.h"

namespace keyfade {

HostCommandLine ParseHostCommandLine(const QStringList& arguments) {
  HostCommandLine line;
  // Keeps the first error only: for "--foo --bar" the message names --foo.
  const auto fail = [&line](const QString& error) {
    if (line.error.isEmpty()) line.error = error;
  };
  const QString wallpaperPrefix = QStringLiteral("--wallpaper=");
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // A lone "-" and an empty argument count as file names, and so does everything once "--" has
    // been read. This test comes first so that "-- --help" yields a file called --help.
    if (optionsEnded || argument == QLatin1String("-") || !argument.startsWith('-')) {
      line.files << argument;
    } else if (argument == QLatin1String("--")) {
      optionsEnded = true;
    } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
      line.help = true;
    } else if (argument == QLatin1String("--version")) {
      line.version = true;
    } else if (argument == QLatin1String("--wallpaper")) {
      if (i + 1 < arguments.size()) {
        // Takes the next argument whatever it looks like and steps past it: "--wallpaper --help"
        // sets the wallpaper to --help and asks for no help.
        line.wallpaper = arguments[++i];
      } else {
        fail(QStringLiteral("--wallpaper needs a file"));
      }
    } else if (argument.startsWith(wallpaperPrefix)) {
      // "--wallpaper=" with nothing after it leaves the field empty, which reads as no wallpaper
      // and is no error.
      line.wallpaper = argument.mid(wallpaperPrefix.size());
    } else {
      fail(QStringLiteral("unknown option %1").arg(argument));
    }
  }
  return line;
}

std::optional<int> AnswerHostInfoRequest(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const HostCommandLine line = ParseHostCommandLine(arguments);
  // A usage error is not looked at here: Qt's own options are still in argv at this point and
  // count as unknown.
  if (!line.help && !line.version) return std::nullopt;
  // Help wins when both are asked for.
  const QByteArray text = (line.help ? HostHelpText() : HostVersionText()).toLocal8Bit();
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
  // The text may sit in the stdio buffer until now, so a full disk may show only at the flush; the
  // status is then 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

QString HostHelpText() {
  return QStringLiteral(
      "Usage: pimbrel-host [--wallpaper FILE] [FILE...]\n"
      "\n"
      "The reference host of the keyfade filter: an image window that serves the host's\n"
      "automation interface (Pimbrel.Pimbrel_Class) on the D-Bus session bus. Its Filter\n"
      "menu starts the filter \"Color key to alpha\", which keys the image's alpha live;\n"
      "File > Save As writes the result with its alpha as PNG, WebP or TIFF, or opaque as\n"
      "JPEG or BMP.\n"
      "\n"
      "The host holds one image at a time, since only one program can own its name on the\n"
      "bus. Given several files, it opens the first and says which were not opened. Started\n"
      "while a host runs, it hands its file to that host, which opens it, and exits. A file\n"
      "that does not open leaves the window up, with a message that names it. The formats\n"
      "it opens are those that Qt's image plug-ins read: PNG, JPEG, WebP, TIFF, BMP, GIF,\n"
      "and more.\n"
      "\n"
      "  --wallpaper FILE     the picture offered to the filter, tiled behind its controls\n"
      "  -h, --help           show this text\n"
      "  --version            show the version\n"
      "\n"
      "Qt's own options, such as -platform NAME, are taken too.\n"
      "\n"
      "Environment: PIMBREL_CALL_TIMEOUT_MS, in place of 10000, bounds every call to the\n"
      "filter, and the wait for a running host to take the files, in milliseconds. The look\n"
      "settings are read from $XDG_CONFIG_HOME/pimbrel/pimbrel.conf\n"
      "(~/.config/pimbrel/pimbrel.conf).\n"
      "\n"
      "Exit status: 0 when the window is closed, or once the files were handed to a host\n"
      "that runs; 1 when no display is found (said on standard error), or when the session\n"
      "bus cannot be used (another program owns the host's name, or a running host does not\n"
      "answer, say), which is also shown in a message box when standard error is not a\n"
      "terminal; 2 bad usage.\n");
}

QString HostVersionText() { return QStringLiteral("pimbrel-host " KEYFADE_VERSION "\n"); }

QString FilesNotOpenedNote(const HostCommandLine& line) {
  if (line.files.size() < 2) return {};
  QStringList others;
  for (const QString& file : line.files.mid(1)) others.append(ShownFileName(file));
  // Both texts go in through one arg() call: with two chained calls, a "%2" within the first file
  // name would be replaced by the list.
  return QStringLiteral("one image at a time: opened %1; not opened: %2")
      .arg(ShownFileName(line.files.first()), others.join(QStringLiteral(", ")));
}

}  // namespace keyfade
