#pragma once
// What the command line asks for. ParseBatchOptions is a pure function of the arguments:
// it reads no file and prints nothing, so that anything may be handed to it.

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "batch/option_values.h"
#include "keying/key_request.h"

namespace keyfade::batch {

// The name that stands for standard input as an input and for standard output as -o.
inline constexpr QLatin1String kStandardStream("-");

// The batch tool's own settings beside the request's (jobs, compression, sample) are the
// catalogue's too (keying/settings_catalogue.h).
inline constexpr int kDefaultCompression = kCompressionSetting.byDefault;

// One key of the command line: a colour (--key), or the position whose colour each image
// gives (--pick, with --sample).
struct KeySource {
  std::optional<KeyColor> colour;
  PixelPosition at;
};

// The keying request (every setting but the key colours picked from each image) and what the
// batch tool does around it.
struct BatchOptions : KeyRequest {
  QStringList inputs;                     // "-" is standard input; empty with --raw
  QString output;                         // a file, "-", or a directory (several inputs)
  std::optional<KeyColor> key;            // the last --key
  std::optional<PixelPosition> pick;      // the last --pick
  std::vector<KeySource> keySources;      // every --key and --pick in the order given, 1..kMaxKeys
  QString histogram;                      // --histogram: where the first-kept histogram goes
  int sample = kSampleSetting.byDefault;  // odd; the side of the square averaged around pick
  bool mask = false;                      // write the alpha alone, as a greyscale image
  int jobs = kJobsSetting.byDefault;      // -j: files side by side; 0 is one per core
  std::uint64_t memory = 0;               // --memory in bytes; 0 is half of physical memory
  int compression = kCompressionSetting.byDefault;  // PNG deflate level
  std::optional<QSize> raw;                         // --raw WxH: RGBA frames from stdin to stdout
};

struct ParsedCommandLine {
  enum class Action { Run, Help, Version, BadUsage };
  Action action = Action::BadUsage;
  BatchOptions options;  // meaningful for Run
  QString error;         // one line, for BadUsage
};

// `arguments` are those after the program's name.
ParsedCommandLine ParseBatchOptions(const QStringList& arguments);

}  // namespace keyfade::batch
