#pragma once
// The filter's command line. The filter takes no arguments of its own: the host starts it
// and it attaches to the host over the bus. Only --help and --version are answered, before
// the application object exists, so they need no display and no bus; anything else is left
// for Qt (its own options, such as -platform NAME) and otherwise ignored.

#include <optional>
#include <string_view>

namespace keyfade {

enum class FilterInfoRequest { kNone, kHelp, kVersion };

// The first of -h, --help or --version among the arguments before "--", if any.
FilterInfoRequest FindFilterInfoRequest(int argc, const char* const* argv);

// Prints --help or --version on standard output if asked for, and returns the exit status;
// nothing otherwise.
std::optional<int> AnswerFilterInfoRequest(int argc, const char* const* argv);

std::string_view FilterHelpText();
std::string_view FilterVersionText();

}  // namespace keyfade
