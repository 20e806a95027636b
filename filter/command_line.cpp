/*
 * Looks through the arguments for a request for help or version, writes the matching text to
 * standard output and turns the outcome of that write into an exit status. AnswerFilterInfoRequest
 * drives the other functions: an empty result tells its caller to carry on, while any value is the
 * status to exit with at once.
 */
#include "filter/command_line.h"

#include <cstdio>

namespace keyfade {

FilterInfoRequest FindFilterInfoRequest(int argc, const char* const* argv) {
  // Starts at 1 to skip the program's name; with argc of 0 or 1 the loop never runs and the result
  // is kNone.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    // Only whole arguments match and the first match wins: "--version --help" gives kVersion,
    // while "--help=x" is passed over.
    if (argument == "-h" || argument == "--help") return FilterInfoRequest::kHelp;
    if (argument == "--version") return FilterInfoRequest::kVersion;
  }
  return FilterInfoRequest::kNone;
}

std::optional<int> AnswerFilterInfoRequest(int argc, const char* const* argv) {
  const FilterInfoRequest request = FindFilterInfoRequest(argc, argv);
  if (request == FilterInfoRequest::kNone) return std::nullopt;
  const std::string_view text =
      request == FilterInfoRequest::kHelp ? FilterHelpText() : FilterVersionText();
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Output is buffered, so an error such as a full disk may show only at the flush. The flush
  // stands first so that it runs even after a short write; either failure gives 1.
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

std::string_view FilterHelpText() {
  return "Usage: keyfade [--help | --version]\n"
         "\n"
         "The filter \"Color key to alpha\": keys the alpha of every pixel of the host's image by\n"
         "its colour's distance from a key colour, 255 for the key colour and falling towards 0\n"
         "the further a pixel's colour lies from it. It attaches to the host that owns\n"
         "Pimbrel.Pimbrel_Class on the D-Bus session bus (pimbrel-host, or the paint\n"
         "application), so it is started from the host's Filter menu rather than by hand.\n"
         "\n"
         "Pick the key colour on the preview, choose how colour difference is measured, move\n"
         "the tolerance; every change shows at once in the host. Ok keeps the result, Cancel\n"
         "gives the host its image back exactly.\n"
         "\n"
         "  -h, --help           show this text\n"
         "  --version            show the version\n"
         "\n"
         "It takes no other arguments. Qt's own options, such as -platform NAME, are taken.\n"
         "\n"
         "Environment: PIMBREL_CALL_TIMEOUT_MS, in place of 10000, bounds every call to the\n"
         "host in milliseconds (three times that for handing over the window). The look\n"
         "comes from $XDG_CONFIG_HOME/pimbrel/pimbrel.conf (~/.config/pimbrel/pimbrel.conf).\n"
         "\n"
         "Exit status: 0 after Ok, Cancel or closing the window; 1 after a failure (shown\n"
         "with its number and description) or when the host leaves the bus.\n";
}

std::string_view FilterVersionText() { return "keyfade " KEYFADE_VERSION "\n"; }

}  // namespace keyfade
