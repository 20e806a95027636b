// The batch tool's option parsing over any command line. The input is split into
// arguments at NUL bytes and read as UTF-8. Whatever it is, the parser must give one
// action, a one-line error for bad usage, and for a run only values inside their ranges.

#include "batch/batch_options.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace {

using keyfade::batch::ParsedCommandLine;

[[noreturn]] void Wrong(const char* what, const QStringList& arguments) {
  std::fprintf(stderr, "batch options [%s]: %s\n",
               arguments.join(QStringLiteral("] [")).toUtf8().constData(), what);
  std::abort();
}

bool IsByte(int v) { return v >= 0 && v <= 255; }

void Check(const QStringList& arguments) {
  const ParsedCommandLine parsed = keyfade::batch::ParseBatchOptions(arguments);
  bool anyNewline = false;
  for (const QString& a : arguments) anyNewline = anyNewline || a.contains(u'\n');
  switch (parsed.action) {
    case ParsedCommandLine::Action::BadUsage:
      if (parsed.error.isEmpty()) Wrong("bad usage without an error", arguments);
      // The error names the offending text, so only a newline of the caller's may show.
      if (parsed.error.contains(u'\n') && !anyNewline)
        Wrong("an error of more than one line", arguments);
      return;
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
      return;
    case ParsedCommandLine::Action::Run: {
      const auto& o = parsed.options;
      if (o.inputs.isEmpty()) Wrong("a run without inputs", arguments);
      if (o.output.isEmpty()) Wrong("a run without an output", arguments);
      if (o.key.has_value() == o.pick.has_value())
        Wrong("a run without exactly one of key and pick", arguments);
      if (o.key && !(IsByte(o.key->red) && IsByte(o.key->green) && IsByte(o.key->blue)))
        Wrong("a key colour outside 0..255", arguments);
      if (o.pick && (o.pick->x < 0 || o.pick->y < 0)) Wrong("a negative pick position", arguments);
      if (o.sample < 1 || o.sample % 2 == 0)
        Wrong("a sample side that is not odd and positive", arguments);
      if (o.tolerance < 1 || o.tolerance > 255) Wrong("a tolerance outside 1..255", arguments);
      const int type = static_cast<int>(o.type);
      if (type < 0 || type > 4) Wrong("a key type outside the five", arguments);
      return;
    }
  }
  Wrong("an action that is none of the four", arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QStringList arguments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      arguments << QString::fromUtf8(reinterpret_cast<const char*>(data + start),
                                     static_cast<qsizetype>(i - start));
      start = i + 1;
    }
  }
  if (size == 0) arguments.clear();
  Check(arguments);
  return 0;
}
